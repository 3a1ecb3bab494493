#pragma once

#include <cstdint>
#include <string_view>

namespace qel {

// A code-page-437 byte that the reader's console acts on instead of
// showing its glyph: the bell, a vertical tab, a form feed and the four
// cursor moves. Tab is not among them: it moves to the next tab stop, as
// the editor means it to.
struct ActingCode {
  std::uint8_t code;
  std::string_view name;    // "a form feed"
  std::string_view effect;  // "clears the reader's whole screen"
};

// The code's entry, or nullptr for a byte that shows as its glyph.
// The kind the messages about them are counted under.
inline constexpr std::string_view ActingCodeKind = "codes that act instead of showing a glyph";

const ActingCode* ActingCodeOf(std::uint8_t code);

}  // namespace qel
