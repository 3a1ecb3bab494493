#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace qel {

// Terminal bytes to key strings: "" for none, one character for an ordinary
// key, character 0 and a scan code for a cursor, editing, function or
// modified key. Pure: fed bytes and the time they arrived.
class KeyDecoder {
 public:
  // A lone ESC is the Esc key once this long has passed with no byte after it.
  static constexpr int EscDelayMs = 25;

  enum class Protocol { Unknown, Supported, Unsupported };

  // Bytes read from the terminal at nowMs (a monotonic clock, milliseconds).
  void Feed(std::string_view bytes, std::int64_t nowMs);
  // The oldest decoded key, or "" when none is complete at nowMs.
  std::string Next(std::int64_t nowMs);
  // Milliseconds from nowMs until a pending lone ESC is decided, or -1 when
  // nothing waits on time.
  int MsUntilDecided(std::int64_t nowMs) const;
  // What the terminal answered to the progressive keyboard protocol query
  // (CSI ? u followed by CSI c).
  Protocol KeyboardProtocol() const { return protocol_; }

 private:
  std::string pending_;              // bytes of an incomplete sequence
  std::int64_t pendingSince_ = 0;    // when pending_ began
  std::deque<std::string> keys_;
  Protocol protocol_ = Protocol::Unknown;
};

}  // namespace qel
