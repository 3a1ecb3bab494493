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
// of the reader's. Its data: r rows (see RowData), s screens of 25 rows,
// t states [screen, kind (0 menu, 1 page, 2 finish, 3 cleared), article,
// page shown, highlighted title, column of ESC on row 25, [the state after
// each key]], i the first state, c each title's [row, first column, last
// column, state it opens], m the menu after each article, for Back.

}  // namespace qel
