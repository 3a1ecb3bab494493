#include "press/issue/source_encoding.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace qel {
namespace {

struct MarkedForm {
  std::string_view mark;
  std::string_view name;
};

// The longer marks first: UTF-32LE's begins with UTF-16LE's.
constexpr std::array<MarkedForm, 4> MarkedForms{{
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 (little-endian)"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 (big-endian)"},
    {"\xFF\xFE", "UTF-16 (little-endian)"},
    {"\xFE\xFF", "UTF-16 (big-endian)"},
}};

std::uint8_t ByteAt(std::string_view text, std::size_t i) { return static_cast<std::uint8_t>(text[i]); }

// UTF-32 in one byte order: every code unit holds a code point, at most
// 0x10FFFF, so its top byte is 0 and the next at most 0x10.
bool LooksUtf32(std::string_view sample, bool bigEndian) {
  const std::size_t units = sample.size() / 4;
  if (units == 0) return false;
  bool anyCharacter = false;
  for (std::size_t u = 0; u < units; ++u) {
    const std::size_t at = u * 4;
    const std::uint8_t top = ByteAt(sample, bigEndian ? at : at + 3);
    const std::uint8_t plane = ByteAt(sample, bigEndian ? at + 1 : at + 2);
    if (top != 0 || plane > 0x10) return false;
    anyCharacter = anyCharacter || ByteAt(sample, bigEndian ? at + 3 : at) != 0;
  }
  return anyCharacter;
}

// UTF-16 in one byte order: the blanks, line ends and "@" of a source, and
// every Latin letter, have a zero high byte, so zeros gather on one side of
// the code units; in UTF-8 a zero byte is a NUL, rare and on either side.
bool LooksUtf16(std::string_view sample, bool bigEndian) {
  const std::size_t units = sample.size() / 2;
  std::size_t high = 0;  // zeros where the high bytes are
  std::size_t low = 0;
  for (std::size_t u = 0; u < units; ++u) {
    high += ByteAt(sample, u * 2 + (bigEndian ? 0 : 1)) == 0 ? 1 : 0;
    low += ByteAt(sample, u * 2 + (bigEndian ? 1 : 0)) == 0 ? 1 : 0;
  }
  return high >= 2 && high * 4 >= units && low * 8 <= high;
}

}  // namespace

std::optional<std::string_view> WideUnicodeEncoding(std::string_view text) {
  for (const MarkedForm& form : MarkedForms) {
    if (text.starts_with(form.mark)) return form.name;
  }
  const std::string_view sample = text.substr(0, std::min(text.size(), WideUnicodeSample));
  if (LooksUtf32(sample, false)) return "UTF-32 (little-endian)";
  if (LooksUtf32(sample, true)) return "UTF-32 (big-endian)";
  if (LooksUtf16(sample, false)) return "UTF-16 (little-endian)";
  if (LooksUtf16(sample, true)) return "UTF-16 (big-endian)";
  return std::nullopt;
}

}  // namespace qel
