#pragma once

#include <string_view>

namespace qel {

// What the program asks the terminal at start: whether it has the
// progressive keyboard protocol, then its device attributes. Every terminal
// answers the second, and answers in order, so its answer says that no
// other answer is still on its way.
inline constexpr std::string_view StartQueries = "\x1b[?u\x1b[c";

// Follows terminal input, cut into reads anywhere, for the answer to the
// device-attributes query: ESC [ ? then digits and semicolons, then c. The
// one place that knows its shape: the key decoder asks it of each whole
// sequence, and the terminal of what it reads while it gives itself back.
// Allocates nothing, since that may happen after memory has run out.
class DeviceAttributesAnswer {
 public:
  // Takes more input; true once the answer has come.
  constexpr bool Feed(std::string_view bytes) {
    for (const char byte : bytes) {
      if (byte == '\x1b') {
        scan_ = Scan::Esc;
        continue;
      }
      switch (scan_) {
        case Scan::Esc: scan_ = byte == '[' ? Scan::Csi : Scan::None; break;
        case Scan::Csi: scan_ = byte == '?' ? Scan::Parameters : Scan::None; break;
        case Scan::Parameters:
          if (byte == 'c') came_ = true;
          if ((byte < '0' || byte > '9') && byte != ';') scan_ = Scan::None;
          break;
        case Scan::None: break;
      }
    }
    return came_;
  }
  constexpr bool Came() const { return came_; }

 private:
  enum class Scan { None, Esc, Csi, Parameters };
  Scan scan_ = Scan::None;  // how much of an answer the input ended in
  bool came_ = false;
};

// Whether `sequence`, one whole escape sequence, is that answer.
constexpr bool IsDeviceAttributesAnswer(std::string_view sequence) {
  return DeviceAttributesAnswer().Feed(sequence);
}

}  // namespace qel
