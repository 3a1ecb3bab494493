#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel::fuzz {

// Why a frame is unfit to send to a terminal, or "" when it is fit. Bytes of
// the data file reach the terminal only as glyphs, so a frame is valid UTF-8
// with no C1 control, and its only C0 controls are the renderer's own: ESC
// opening a CSI sequence that is complete, CR as a cursor move (and LF too
// where the renderer was told what a line feed does), BEL as the bell.
inline std::string FrameFault(std::string_view frame, bool lineFeedMoves = false) {
  std::size_t at = 0;
  auto fault = [&](const char* what) { return std::string(what) + " at byte " + std::to_string(at); };
  while (at < frame.size()) {
    const auto byte = static_cast<unsigned char>(frame[at]);
    if (byte == 0x1B) {
      if (at + 1 >= frame.size() || frame[at + 1] != '[') return fault("ESC that opens no CSI");
      std::size_t end = at + 2;
      while (end < frame.size() && frame[end] >= 0x30 && frame[end] <= 0x3F) ++end;
      while (end < frame.size() && frame[end] >= 0x20 && frame[end] <= 0x2F) ++end;
      if (end >= frame.size() || frame[end] < 0x40 || frame[end] > 0x7E) return fault("unfinished CSI");
      at = end + 1;
      continue;
    }
    if (byte == '\a' || byte == '\r' || (byte == '\n' && lineFeedMoves)) {
      ++at;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) return fault("raw control byte");
    if (byte < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    if (length == 0 || byte > 0xF4 || at + length > frame.size()) return fault("invalid UTF-8 lead");
    char32_t code = byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(frame[at + i]);
      if ((next & 0xC0) != 0x80) return fault("invalid UTF-8 continuation");
      code = code << 6 | (next & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return fault("invalid UTF-8");
    if (code >= 0x80 && code <= 0x9F) return fault("C1 control");
    at += length;
  }
  return {};
}

}  // namespace qel::fuzz
