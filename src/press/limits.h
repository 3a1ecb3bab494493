#pragma once

#include <cstdint>

namespace qel {

// The menu window is the longest title plus 8 columns wide and starts at
// column 37 - title / 2: a longer title puts its frame off the 80-column
// screen, and the reader shows its error screen.
inline constexpr int MaxTitleLength = 72;
// An index line names its article's first byte in five decimal digits.
inline constexpr std::int64_t MaxPosition = 99999;
// The pager reads this many lines for one screen.
inline constexpr int PageLines = 21;

}  // namespace qel
