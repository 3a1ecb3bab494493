#pragma once

#include <string>

#include "vterm_emulator.h"

namespace qel::e2e {

// The UTF-8 text of `count` cells of a row, from `column` (1-based).
inline std::string Span(const VtermEmulator& vt, int row, int column, int count) {
  std::string out;
  for (int c = column; c < column + count; ++c) {
    const char32_t ch = vt.CellAt(row, c).ch;
    if (ch < 0x80) {
      out += static_cast<char>(ch);
    } else if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return out;
}

}  // namespace qel::e2e
