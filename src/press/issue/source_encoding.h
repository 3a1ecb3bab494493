#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qel {

// The byte-order mark some editors write at the start of a UTF-8 file.
inline constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// The name of the wider Unicode encoding `text` is in ("UTF-16
// (little-endian)"), told by its byte-order mark or, without one, by where
// the zero bytes fall in its first few hundred bytes, whatever the
// characters; nothing when it looks like UTF-8.
std::optional<std::string_view> WideUnicodeEncoding(std::string_view text);

// How much of the text's start WideUnicodeEncoding looks at.
inline constexpr std::size_t WideUnicodeSample = 512;

}  // namespace qel
