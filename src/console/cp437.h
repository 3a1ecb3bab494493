#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

// Unicode for a code-page-437 code, with the graphic forms of 1-31 and 127
// (0 shows as a blank, 255 as a no-break space).
char32_t Cp437ToUnicode(std::uint8_t code);
// The same glyph as UTF-8.
std::string_view Cp437ToUtf8(std::uint8_t code);
// The code-page-437 code of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t ch);

}  // namespace qel
