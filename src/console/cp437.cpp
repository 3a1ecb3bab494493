#include "console/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qel {
namespace {

// The IBM PC glyphs: the graphic forms of the control codes 1-31 and 127,
// ASCII in between, and the upper half of code page 437.
constexpr std::array<char32_t, 256> kUnicode = {
    // 0x00: 0 shows as a blank
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20-0x7E: ASCII
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    // 0xB0: shades and box drawing
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    // 0xE0: Greek and mathematics; 255 is a no-break space
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
};

constexpr Utf8Glyph EncodeUtf8(char32_t ch) {
  Utf8Glyph g;
  auto put = [&g](unsigned value) { g.bytes[g.size++] = static_cast<char>(value); };
  if (ch < 0x80) {
    put(ch);
  } else if (ch < 0x800) {
    put(0xC0 | (ch >> 6));
    put(0x80 | (ch & 0x3F));
  } else {
    // Every glyph of the table lies in the Basic Multilingual Plane.
    put(0xE0 | (ch >> 12));
    put(0x80 | ((ch >> 6) & 0x3F));
    put(0x80 | (ch & 0x3F));
  }
  return g;
}

constexpr std::array<Utf8Glyph, 256> kUtf8 = [] {
  std::array<Utf8Glyph, 256> table{};
  for (int code = 0; code < 256; ++code) table[code] = EncodeUtf8(kUnicode[code]);
  return table;
}();

// The reverse map for codes 128-255 and the graphic forms of 1-31 and 127,
// sorted by Unicode for a binary search; ASCII needs no table.
using Pair = std::pair<char32_t, std::uint8_t>;
constexpr int kGraphicCount = 31 + 1 + 128;

constexpr std::array<Pair, kGraphicCount> kReverse = [] {
  std::array<Pair, kGraphicCount> table{};
  int n = 0;
  for (int code = 1; code < 32; ++code) table[n++] = {kUnicode[code], static_cast<std::uint8_t>(code)};
  table[n++] = {kUnicode[127], 127};
  for (int code = 128; code < 256; ++code) table[n++] = {kUnicode[code], static_cast<std::uint8_t>(code)};
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kUnicode[code]; }

std::string_view Cp437ToUtf8(std::uint8_t code) {
  const Utf8Glyph& g = kUtf8[code];
  return {g.bytes.data(), g.size};
}

int UnicodeToCp437(char32_t ch) {
  if (ch < 0x80) return static_cast<int>(ch);
  auto it = std::lower_bound(kReverse.begin(), kReverse.end(), ch,
                             [](const Pair& p, char32_t value) { return p.first < value; });
  return it != kReverse.end() && it->first == ch ? it->second : -1;
}

}  // namespace qel
