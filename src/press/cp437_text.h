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

}  // namespace qel
