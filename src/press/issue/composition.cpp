#include "press/issue/composition.h"

#include <utf8proc.h>

namespace qel {
namespace {

constexpr auto NfcOptions = static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);

}  // namespace

const std::u32string& Composition::Of(std::string_view utf8) {
  composed_.clear();
  if (utf8.empty()) return composed_;
  if (buffer_.size() < 64) buffer_.resize(64);
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  const auto length = static_cast<utf8proc_ssize_t>(utf8.size());
  utf8proc_ssize_t count = 0;
  // The canonical decomposition, its marks in their canonical order; a
  // buffer too small is told the size it needs.
  for (;;) {
    count = utf8proc_decompose(bytes, length, buffer_.data(), static_cast<utf8proc_ssize_t>(buffer_.size()),
                               NfcOptions);
    if (count < 0 || static_cast<std::size_t>(count) <= buffer_.size()) break;
    buffer_.resize(static_cast<std::size_t>(count));
  }
  if (count > 0) count = utf8proc_normalize_utf32(buffer_.data(), count, NfcOptions);
  // Only malformed UTF-8 fails, which the caller never gives.
  if (count < 0) return composed_;
  composed_.assign(buffer_.begin(), buffer_.begin() + count);
  return composed_;
}

bool Composition::Joins(std::string_view utf8, std::string_view next) {
  apart_ = Of(utf8);
  apart_ += Of(next);
  joined_.assign(utf8);
  joined_.append(next);
  return Of(joined_) != apart_;
}

int Composition::CombiningClass(char32_t ch) {
  return utf8proc_get_property(static_cast<utf8proc_int32_t>(ch))->combining_class;
}

bool Composition::MayGoOn(char32_t ch) {
  // Unicode's grapheme classes keep every character that composes with the
  // one before it inside that one's cluster.
  switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(ch))->boundclass) {
    case UTF8PROC_BOUNDCLASS_EXTEND:
    case UTF8PROC_BOUNDCLASS_SPACINGMARK:
    case UTF8PROC_BOUNDCLASS_V:
    case UTF8PROC_BOUNDCLASS_T:
      return true;
    default:
      return false;
  }
}

std::string Composition::Utf8(std::u32string_view chars) {
  std::string text;
  for (const char32_t ch : chars) {
    utf8proc_uint8_t bytes[4];
    const utf8proc_ssize_t size = utf8proc_encode_char(static_cast<utf8proc_int32_t>(ch), bytes);
    text.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  }
  return text;
}

}  // namespace qel
