/*
 * Names a wide Unicode encoding by matching the text's first bytes against a table: byte-order
 * marks first, then patterns of NULs beside ASCII bytes. The first entry that matches wins. A text
 * that matches none is taken as UTF-8.
 */
#include "press/source_encoding.h"

namespace qel {
namespace {

struct WideForm {
  std::string_view start;  // 'a' stands for any ASCII byte but NUL
  std::string_view name;
};

// The longer marks first: UTF-32LE's begins with UTF-16LE's.
constexpr WideForm WideForms[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 (little-endian)"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 (big-endian)"},
    {"\xFF\xFE", "UTF-16 (little-endian)"},
    {"\xFE\xFF", "UTF-16 (big-endian)"},
    {std::string_view("a\0\0\0", 4), "UTF-32 (little-endian)"},
    {std::string_view("\0\0\0a", 4), "UTF-32 (big-endian)"},
    {std::string_view("a\0a\0", 4), "UTF-16 (little-endian)"},
    {std::string_view("\0a\0a", 4), "UTF-16 (big-endian)"},
};

// A text shorter than the pattern never matches. A pattern's 'a' accepts any byte from 0x01 to
// 0x7F, and any other pattern byte must be equal. "H\0i\0" has no mark and fits "a\0a\0", so it is
// UTF-16 (little-endian).
bool Matches(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool fits = start[i] == 'a' ? byte != 0 && byte < 0x80 : text[i] == start[i];
    if (!fits) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> WideUnicodeEncoding(std::string_view text) {
  for (const WideForm& form : WideForms) {
    if (Matches(text, form.start)) return form.name;
  }
  return std::nullopt;
}

}  // namespace qel
