/*
 * Decodes one UTF-8 character at a time, and tells wider Unicode encodings from their first bytes.
 * DecodeUtf8 takes the length and leading bits from the first byte and six bits from each
 * following byte. It then refuses overlong forms, values past U+10FFFF and surrogates.
 * WideUnicodeEncoding tries a table of byte-order marks and NUL patterns in order.
 */
#include "press/utf8.h"

namespace qel {
namespace {

struct LeadByte {
  std::size_t size;  // of the whole sequence
  char32_t bits;     // the character's bits the lead byte holds
};

// Continuation bytes (0x80-0xBF) and 0xF8-0xFF lead nothing. 0xC0 and 0xC1 pass here, but the
// values they start are overlong and are refused later.
std::optional<LeadByte> Lead(unsigned char byte) {
  if (byte < 0x80) return LeadByte{1, byte};
  if ((byte & 0xE0) == 0xC0) return LeadByte{2, byte & 0x1Fu};
  if ((byte & 0xF0) == 0xE0) return LeadByte{3, byte & 0x0Fu};
  if ((byte & 0xF8) == 0xF0) return LeadByte{4, byte & 0x07u};
  return std::nullopt;
}

// The least character each length may carry: a smaller one is overlong.
constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};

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

// The pattern's 'a' takes any byte from 0x01 to 0x7F, and its other bytes must be equal. A text
// shorter than the pattern never matches.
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

// The first entry that matches wins. The marks come before the NUL patterns, so a mark is never
// read as characters.
std::optional<std::string_view> WideUnicodeEncoding(std::string_view text) {
  for (const WideForm& form : WideForms) {
    if (Matches(text, form.start)) return form.name;
  }
  return std::nullopt;
}

std::optional<DecodedChar> DecodeUtf8(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::optional<LeadByte> lead = Lead(static_cast<unsigned char>(text[0]));
  // A sequence cut short by the end of text gives nothing, even if its bytes so far are well
  // formed.
  if (!lead || text.size() < lead->size) return std::nullopt;
  char32_t ch = lead->bits;
  for (std::size_t i = 1; i < lead->size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    // E2 82 AC: the lead gives 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C =
    // 0x20AC, three bytes.
    ch = (ch << 6) | (byte & 0x3Fu);
  }
  // C0 80 gives 0, below Least[2] = 0x80. F4 90 80 80 gives 0x110000, and ED A0 80 gives the
  // surrogate 0xD800: all are refused.
  if (ch < Least[lead->size] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  return DecodedChar{ch, lead->size};
}

}  // namespace qel
