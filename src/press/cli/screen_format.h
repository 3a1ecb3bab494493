#pragma once

#include <string>

#include "console/screen.h"

namespace qel {

// The screen's 25 rows of glyphs, one line each.
std::string ScreenAsText(const Screen& screen);

// The rows with 16-colour SGR codes (PC colours mapped to ANSI as the
// renderer maps them), the colours reset at the end of each row.
std::string ScreenAsAnsi(const Screen& screen);

// A self-contained HTML page that draws the screen as a grid of cells in
// the exact VGA colours.
std::string ScreenAsHtml(const Screen& screen);

}  // namespace qel
