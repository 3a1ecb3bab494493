#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace qel {

// Terminal bytes to key strings: "" for none, one character for an ordinary
// key, character 0 and a scan code for a cursor, editing, function or
// modified key. Pure: fed bytes and the time they arrived.
//
// Escape sequences of every common terminal fold to the PC key they stand
// for; a sequence that stands for no PC key, or that is malformed, is dropped
// whole. Replies to the keyboard protocol query are taken here, never passed
// on as keys.
class KeyDecoder {
 public:
  // A lone ESC is the Esc key once this long has passed with no byte after
  // it. The same bound ends any sequence left incomplete.
  static constexpr int EscDelayMs = 25;

  enum class Protocol { Unknown, Supported, Unsupported };

  // Bytes read from the terminal at nowMs (a monotonic clock, milliseconds).
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // The oldest decoded key, or "" when none is complete at nowMs.
  std::string Next(std::int64_t nowMs);
  // Milliseconds from nowMs until pending bytes (a lone ESC, a sequence cut
  // short) are decided, or -1 when nothing waits on time.
  int MsUntilDecided(std::int64_t nowMs) const;
  // What the terminal answered to the progressive keyboard protocol query
  // (CSI ? u followed by CSI c).
  Protocol KeyboardProtocol() const { return protocol_; }

 private:
  void SettleIfDue(std::int64_t nowMs);
  void Decode(bool settled);
  std::string_view SkipOverlongTail(std::string_view bytes);

  std::string pending_;            // bytes of an incomplete sequence
  std::int64_t lastByteMs_ = 0;    // when the last byte arrived
  bool skipping_ = false;          // dropping the rest of an over-long sequence
  std::deque<std::string> keys_;
  Protocol protocol_ = Protocol::Unknown;
};

}  // namespace qel
