#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

// Code-page-437 text as UTF-8 for a terminal, grep or diff: each byte as
// the glyph the reader shows for it, except a tab, which stays a tab (the
// reader moves to the next tab stop for it).
std::string ShownAsUtf8(std::string_view cp437);

// The same, but a tab too shows as its glyph: for one-line messages.
std::string GlyphsAsUtf8(std::string_view cp437);

// The columns a line takes when the reader writes it from column 1: a tab
// runs to the next multiple of 8, a bell takes none, every other byte one.
std::size_t Columns(std::string_view cp437);

// What the reader makes of a line wider than the screen, for the warnings
// of build and check.
inline constexpr std::string_view WiderThanTheScreen =
    "the screen has 80: the part past column 80 wraps onto the next row, and the next line is then drawn over it";
// The kind those warnings are counted under.
inline constexpr std::string_view WideLineKind = "lines wider than the screen";

}  // namespace qel
