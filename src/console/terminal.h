#pragma once

#include <termios.h>

#include "console/terminal_io.h"

namespace qel {

// The POSIX side of the console, and the only file that touches termios,
// ioctl, poll and signals. Every change made to the terminal records its
// undo; Restore (also run by the destructor, and in async-signal-safe form
// on a crash signal) unwinds them in reverse.
class Terminal final : public TerminalIo {
 public:
  Terminal(int inputFd, int outputFd);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Both descriptors are terminals.
  static bool IsInteractive(int inputFd, int outputFd);

  // Raw mode, non-blocking input, cursor hidden, autowrap off, signal
  // handling, and the keyboard protocol query (CSI ? u, CSI c).
  void Start();
  // Unwinds everything Start and PushKeyboardProtocol did; idempotent.
  void Restore();

  void Write(std::string_view bytes) override;
  TerminalEvent Wait(int timeoutMs) override;
  TerminalSize Size() override;
  std::int64_t NowMs() override;
  void PushKeyboardProtocol() override;

 private:
  int in_;
  int out_;
  bool started_ = false;
  bool keyboardPushed_ = false;
  struct termios saved_ {};
};

}  // namespace qel
