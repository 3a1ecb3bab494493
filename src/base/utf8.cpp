/*
 * Reads one UTF-8 character from a text's front, and DecodeUtf8 turns every result but Char,
 * whether truncated or invalid, into nothing.
 */
#include "base/utf8.h"

namespace qel {

Utf8Front ReadUtf8(std::string_view text) {
  using Kind = Utf8Front::Kind;
  if (text.empty()) return {Kind::Truncated, 0, 0};
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {Kind::Char, lead, 1};
  // 0x80-0xBF continue a character; 0xC0 and 0xC1 could only begin an
  // overlong one; past 0xF4 every character is beyond U+10FFFF.
  const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (size == 0 || lead > 0xF4) return {Kind::Invalid, 0, 1};
  // 0x7F >> size keeps the lead's 5, 4 or 3 payload bits for 2, 3 or 4 bytes: 0xE2 gives 0x02.
  char32_t ch = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if (i == text.size()) return {Kind::Truncated, 0, i};
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return {Kind::Invalid, 0, i};
    ch = ch << 6 | (byte & 0x3F);
  }
  // A two-byte form cannot be overlong here, since 0xC0 and 0xC1 were already refused.
  const bool overlong = (size == 3 && ch < 0x800) || (size == 4 && ch < 0x10000);
  if (overlong || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return {Kind::Invalid, 0, size};
  return {Kind::Char, ch, size};
}

std::optional<DecodedChar> DecodeUtf8(std::string_view text) {
  const Utf8Front front = ReadUtf8(text);
  if (front.kind != Utf8Front::Kind::Char) return std::nullopt;
  return DecodedChar{front.ch, front.size};
}

}  // namespace qel
