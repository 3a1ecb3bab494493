/*
 * Rewrites a name for a message: printable ASCII and well-formed UTF-8 characters other than C1
 * controls pass unchanged, and every other byte goes through Escape one byte at a time.
 */
#include "base/shown_name.h"

#include <optional>

#include "base/utf8.h"

namespace qel {
namespace {

// Appends the byte as \e or \xNN.
void Escape(std::string& out, unsigned char byte) {
  static constexpr char Hex[] = "0123456789abcdef";
  if (byte == 0x1b) {
    out += "\\e";
    return;
  }
  out += "\\x";
  out += Hex[byte >> 4];
  out += Hex[byte & 15];
}

}  // namespace

std::string ShownName(std::string_view name) {
  if (name.empty()) return "''";
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += name[i++];
      continue;
    }
    const std::optional<DecodedChar> decoded = byte < 0x80 ? std::nullopt : DecodeUtf8(name.substr(i));
    const std::size_t length = decoded ? decoded->size : 0;
    // U+0080 to U+009F are the C1 controls.
    const bool c1 = decoded && decoded->ch >= 0x80 && decoded->ch <= 0x9f;
    if (length == 0 || c1) {
      // A C1 control is always the two bytes 0xC2 and 0x80-0x9F, so both are escaped; a byte that
      // starts no whole character is escaped alone and the next byte is read anew.
      const std::size_t end = c1 ? i + 2 : i + 1;
      for (; i < end; ++i) Escape(shown, static_cast<unsigned char>(name[i]));
      continue;
    }
    shown += name.substr(i, length);
    i += length;
  }
  return shown;
}

}  // namespace qel
