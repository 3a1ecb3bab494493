/*
 * Converts code-page-437 bytes to UTF-8 glyphs and counts the screen columns a line takes; the two
 * converters differ only in whether a tab stays a tab.
 */
#include "press/cp437_text.h"

#include <cstdint>

#include "console/cp437.h"

namespace qel {
namespace {

constexpr char Tab = '\t';
constexpr char Bell = '\a';
constexpr std::size_t TabStop = 8;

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
      // Rounds up to the next tab stop: at column 5, 5/8 is 0, giving 8; at column 8, 8/8 is 1,
      // giving 16. A tab always moves at least one column.
      columns = (columns / TabStop + 1) * TabStop;
    } else if (c != Bell) {
      ++columns;
    }
  }
  return columns;
}

}  // namespace qel
