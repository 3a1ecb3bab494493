#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qel {

struct DecodedChar {
  char32_t ch;
  std::size_t size;  // bytes taken
};

// The UTF-8 character at the front of `text`, or nothing when the bytes
// there are not well-formed UTF-8 (overlong forms and surrogates included).
std::optional<DecodedChar> DecodeUtf8(std::string_view text);

}  // namespace qel
