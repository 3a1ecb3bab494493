#pragma once

#include <cstdint>

#include "layout/lines.h"
#include "reader/geometry.h"

namespace qel {

// From the reader: MaxTitleLength, since its menu window fits no longer
// title, and PageLines, the lines of one screen.

// An index line names its article's first byte in five decimal digits.
inline constexpr std::int64_t MaxPosition = 99999;

}  // namespace qel
