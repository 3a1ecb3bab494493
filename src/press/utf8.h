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

// The byte-order mark some editors write at the start of a UTF-8 file.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// The name of the wider Unicode encoding `text` is in ("UTF-16
// (little-endian)"), told by its byte-order mark or by NULs beside the
// ASCII bytes at its start; nothing when it looks like UTF-8.
std::optional<std::string_view> WideUnicodeEncoding(std::string_view text);

}  // namespace qel
