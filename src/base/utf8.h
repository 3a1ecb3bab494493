#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qel {

// What the bytes at the front of a text hold, read as UTF-8.
struct Utf8Front {
  enum class Kind {
    Char,       // a well-formed character of `size` bytes
    Truncated,  // the text ends after `size` bytes of a character begun well
    Invalid,    // not UTF-8: `size` bytes to pass over before reading again
  };
  Kind kind;
  char32_t ch;  // for Char
  std::size_t size;
};

// Overlong forms, surrogates and codes past U+10FFFF are Invalid.
Utf8Front ReadUtf8(std::string_view text);

struct DecodedChar {
  char32_t ch;
  std::size_t size;  // bytes taken
};

// The UTF-8 character at the front of `text`, or nothing when the bytes
// there are not a whole, well-formed character.
std::optional<DecodedChar> DecodeUtf8(std::string_view text);

}  // namespace qel
