#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
};

struct TerminalEvent {
  enum class Kind {
    Input,      // bytes arrived (in `bytes`)
    Timeout,    // nothing arrived in time
    Resized,    // the size changed (SIGWINCH)
    Resumed,    // continued after a stop: raw mode is back, repaint everything
    Signalled,  // a signal from outside that ends the program (in `signal`)
    HungUp,     // the terminal went away
  };
  Kind kind = Kind::Timeout;
  std::string bytes;
  int signal = 0;
};

// What the console needs of a terminal. Terminal is the real one; tests use
// their own.
class TerminalIo {
 public:
  virtual ~TerminalIo() = default;
  // Writes all the bytes, as one write where the terminal takes it.
  virtual void Write(std::string_view bytes) = 0;
  // Waits up to timeoutMs for something to happen (0: only look; -1: no
  // limit). Never spins.
  virtual TerminalEvent Wait(int timeoutMs) = 0;
  virtual TerminalSize Size() = 0;
  // A monotonic clock in milliseconds.
  virtual std::int64_t NowMs() = 0;
  // Turns on the progressive keyboard protocol (the terminal said it has
  // it); the terminal's restore turns it off again.
  virtual void PushKeyboardProtocol() = 0;
};

}  // namespace qel
