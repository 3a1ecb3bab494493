#pragma once

#include <string>
#include <string_view>

namespace qel {

// The web edition's style sheet (web/page.css, then the PC palette in
// exact VGA colours) and its script (web/page.js), the same for every
// issue; the issue travels as data.
std::string WebStyle();
extern const std::string_view WebScript;
extern const std::string_view WebLayout;

// The style: every cell of a row is as high as the row, so backgrounds tile
// with no gap whatever the font's own height. The block glyphs (full,
// lower, left, right and upper half) are painted as boxes of colour over
// their glyph, which stays as text for selecting and copying: a font's
// blocks rarely fill a cell exactly. --h and the font size are set by the
// script so that rows are whole pixels high and the 80 columns fit.
//
// The script moves between the screens the reader showed; it knows no rule
// of the reader's. Its data is told in page_data.md.

}  // namespace qel
