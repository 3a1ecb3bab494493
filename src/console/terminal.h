#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "console/renderer.h"
#include "console/terminal_io.h"

namespace qel {

// The environment's word on the terminal; null where a variable is unset.
struct TerminalNames {
  const char* term = nullptr;       // TERM
  const char* colorTerm = nullptr;  // COLORTERM
  const char* sty = nullptr;        // STY: set inside GNU screen
  const char* tmux = nullptr;       // TMUX: set inside tmux
  static TerminalNames FromEnvironment();
};

// 24-bit colour where COLORTERM says truecolor or 24bit, but never inside
// GNU screen, which before 5.0 drops such colours: STY set, or a TERM of
// screen* outside tmux (tmux calls itself screen too, and keeps them).
ColorMode ColorModeFor(const TerminalNames& names);

// terminfo's bce flag for `term`, read through libtinfo: the terminal
// erases in the current background colour. False where terminfo does not
// know the terminal, which then gets blanks written.
bool ErasesInBackground(const char* term);

// From the output flags: what a line feed does on the way to the terminal.
LineFeed LineFeedFor(const struct termios& settings);

// The POSIX side of the console, and the only file that touches termios,
// ioctl, poll and signals. Every change made to the terminal records its
// undo; Restore (also run by the destructor, and in async-signal-safe form
// on a crash signal) unwinds them in reverse.
//
// Signals from outside reach Wait through a self-pipe: SIGTERM, SIGHUP,
// SIGINT and SIGQUIT as Signalled, SIGWINCH as Resized; SIGTSTP restores the
// terminal and stops, and the continue after it takes the terminal back
// (Resumed). Only one Terminal may be started at a time.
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

  // What the renderer may rely on in this terminal, in the raw mode Start
  // set.
  TerminalTraits Traits(const TerminalNames& names) const;

  void Write(std::string_view bytes) override;
  TerminalEvent Wait(int timeoutMs) override;
  TerminalSize Size() override;
  std::int64_t NowMs() override;
  void PushKeyboardProtocol() override;

 private:
  // What Start and PushKeyboardProtocol change, in the order they do it.
  enum class Change { Signals, RawMode, NonBlocking, CursorHidden, ColorsUsed, AutowrapOff, KeyboardPushed };

  void InstallSignals();
  void EnterModes();
  void LeaveModes();
  void ReapplyModes();
  void Record(Change change);
  void Undo(Change change);
  // Each mode's undo is recorded once, so the four together fit.
  struct UndoSequence {
    std::array<char, 32> bytes{};
    std::size_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
  };
  UndoSequence UndoBytes() const;
  void PublishEmergencyRestore() const;
  bool TakeSignals();
  int EndingSignal() const;
  std::optional<TerminalEvent> SignalEvent();
  bool Suspend();
  std::optional<TerminalEvent> ReadInput();
  bool WaitWritable();

  int in_;
  int out_;
  bool started_ = false;
  bool keyboardWanted_ = false;  // pushed, and to push again after a stop
  std::vector<Change> changes_;
  struct termios saved_ {};
  struct termios raw_ {};
  int savedFlags_ = 0;
  int pipe_[2] = {-1, -1};       // signal numbers, written by the handlers
  unsigned pendingSignals_ = 0;  // bit per signal read from the pipe, not yet acted on
};

}  // namespace qel
