#pragma once

#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "console/renderer.h"
#include "console/terminal_answers.h"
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
// on a crash signal) unwinds them in reverse. Before it gives the terminal
// back it waits, within a bound, for the answer to the query Start sent, so
// that the answer never reaches the shell.
//
// Signals from outside reach Wait through a self-pipe: every signal whose
// default action ends the process (the crash signals aside) as Signalled,
// SIGWINCH as Resized; SIGTSTP restores the terminal and stops, and the
// continue after it takes the terminal back (Resumed). Only one Terminal
// may be started at a time.
class Terminal final : public TerminalIo {
 public:
  // Milliseconds on a monotonic clock: what every bound on a wait is
  // measured on. Tests give one of their own.
  using Clock = std::function<std::int64_t()>;
  static std::int64_t MonotonicMs();

  Terminal(int inputFd, int outputFd, Clock clock = MonotonicMs);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // A wait hands on at most this many bytes of input. The console reads
  // again only once the keys of the last read are used up, so a paste of
  // any size costs no more memory than this many keys.
  static constexpr std::size_t MaxReadBytes = 256;

  // Both descriptors are terminals.
  static bool IsInteractive(int inputFd, int outputFd);

  // Raw mode, non-blocking input and output, cursor hidden, autowrap off, signal
  // handling, and the keyboard protocol query (CSI ? u, CSI c).
  void Start();
  // Unwinds everything Start and PushKeyboardProtocol did; idempotent.
  // Waits first, up to 500 ms from the query, for the terminal's answer to
  // it, unless that came already or the terminal has gone away.
  void Restore();
  // The same, with the cursor first moved to column 1 of the line below the
  // 25 rows: for an end that has not placed it (an internal error).
  void RestoreBelowScreen();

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
  void AwaitAnswer();
  bool TakeSignals();
  int EndingSignal() const;
  std::optional<TerminalEvent> SignalEvent();
  bool Suspend();
  std::optional<TerminalEvent> ReadInput();
  bool WaitWritable();

  int in_;
  int out_;
  Clock clock_;
  bool started_ = false;
  bool keyboardWanted_ = false;  // pushed, and to push again after a stop
  std::vector<Change> changes_;
  struct termios saved_ {};
  struct termios raw_ {};
  int savedFlags_ = 0;     // the input's file status flags before Start
  int savedOutFlags_ = 0;  // the output's, which may be another open file
  int pipe_[2] = {-1, -1};            // signal numbers, written by the handlers
  std::uint64_t pendingSignals_ = 0;  // bit per signal read from the pipe, not yet acted on
  std::int64_t queryMs_ = 0;          // when the device-attributes query was sent
  DeviceAttributesAnswer answer_;     // the answer to it, followed through every read
};

}  // namespace qel
