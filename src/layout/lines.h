#pragma once

#include <string_view>

#include "console/console.h"

namespace qel {

// Every blank fill is a prefix of this run.
inline constexpr int BlankRunLength = 111;
inline constexpr std::string_view BlankRun =
    "                                                                                                               ";
static_assert(BlankRun.size() == BlankRunLength);

// The first n characters of BlankRun: all of it above 111; a negative n
// raises qel::Failure.
std::string_view Blanks(int n);

// Writes blanks, the text and blanks at the cursor so that the text sits in
// the middle of an 80-column row (started at column 1).
void CenterLine(Console& console, std::string_view text);
// The column where CenterLine, started at column 1, puts the text.
int CenteredColumn(std::string_view text);

// The article body: one page of PageLines rows from BodyTopRow, between the
// rules on rows 2 and 24.
inline constexpr int BodyTopRow = 3;
inline constexpr int PageLines = 21;

// Blanks the article body, leaving bright white on black.
void ClearBody(Console& console);

}  // namespace qel
