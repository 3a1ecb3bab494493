/*
 * Turns code-page-437 bytes into UTF-8 one byte at a time through Cp437ToUtf8, and counts the
 * columns a line takes with tabs and bells handled as the reader handles them.
 */
#include "press/issue/cp437_text.h"

#include <cstdint>

#include "console/cp437.h"
#include "console/screen.h"

namespace qel {
namespace {

constexpr char Tab = '\t';
constexpr char Bell = '\a';

}  // namespace

std::string ShownAsUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) {
    if (c == Tab) {
      out += Tab;
    } else {
      out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
    }
  }
  return out;
}

std::string GlyphsAsUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char c : cp437) out += Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return out;
}

std::size_t Columns(std::string_view cp437) {
  std::size_t columns = 0;
  for (const char c : cp437) {
    if (c == Tab) {
      const auto stop = static_cast<std::size_t>(TabStop);
      // Taking TabStop as 8: after 5 columns a tab gives (5/8+1)*8 = 8, and after 8 it gives 16,
      // so a tab always moves on at least one column.
      columns = (columns / stop + 1) * stop;
    } else if (c != Bell) {
      ++columns;
    }
  }
  return columns;
}

}  // namespace qel
