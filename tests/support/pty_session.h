#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.h"
#include "vterm_emulator.h"

namespace qel {

// The qel-reader this build made.
std::string BuiltReader();

// A program (the real qel-reader unless told otherwise) on a
// pseudo-terminal, its output fed to a terminal emulator, with the figures
// the benchmarks read. Every wait is bounded.
class PtySession {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    // Found on PATH when it names no directory.
    std::string program = BuiltReader();
    std::vector<std::string> arguments;
    int rows = 25;
    int columns = 80;
    // The size the pseudo-terminal reports when it is not the emulator's
    // (0x0 and sizes libvterm cannot hold); -1 keeps rows and columns.
    int windowRows = -1;
    int windowColumns = -1;
    std::vector<std::string> env = {"TERM=xterm-256color"};
    // What the terminal shows before the program starts.
    std::string before;
    // The program leads a session of its own with the terminal as its
    // controlling terminal. Otherwise it runs in a process group of its own
    // in the caller's session, where a stop signal can stop it (a new
    // session's group is orphaned, and the kernel does not stop those).
    bool ownSession = true;
    // Feed the output to the emulator as it comes. A driver of hundreds of
    // sessions keeps the output only, so that emulating is not what it times.
    bool emulate = true;
    // RLIMIT_AS for the program, in bytes; 0 leaves it alone. Under a limit
    // malloc reserves nothing ahead (MALLOC_TOP_PAD_=0).
    std::uint64_t addressSpaceLimit = 0;
    // The terminal answers the queries the program writes, as libvterm
    // answers them (the device attributes to CSI c, the cursor position to
    // CSI 6n...), this long after the driver has read the query: the round
    // trip of the line to the terminal. nullopt: it never answers, as a bare
    // pseudo-terminal with nothing behind it.
    std::optional<std::chrono::milliseconds> answerAfter = std::chrono::milliseconds(0);
    // The terminal has the progressive keyboard protocol, with no flags
    // pushed: it answers CSI ? u with CSI ? 0 u, ahead of what follows.
    bool keyboardProtocol = false;
    // Standard output is an open of its own of the terminal, not the open
    // file standard input is: the program's non-blocking input then leaves
    // its output blocking.
    bool separateOutput = false;
  };

  // Runs the program in `dir`.
  PtySession(const TempDir& dir, Options options);
  PtySession(const TempDir& dir) : PtySession(dir, Options{}) {}
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void Send(const std::string& bytes);
  // Reads output until `done` holds for the emulated screen; false after
  // the timeout.
  bool WaitFor(const std::function<bool(const VtermEmulator&)>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WaitForText(int row, const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Reads what output has come, without waiting; the number of bytes. For
  // a driver that polls many sessions at once (masterFd()).
  std::size_t ReadAvailable();
  int masterFd() const { return master_; }
  // Reads output until none has come for `quiet`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(60));
  // Waits for the program to end and returns its exit status (128 + signal
  // when a signal ended it), or -1 after the timeout. Answers still due are
  // held back, so that output() ends with the program's last byte.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // The same without reading the program's output, as a terminal that has
  // stopped reading: -1 when the program has not ended within `timeout`.
  int WaitExitUnread(std::chrono::milliseconds timeout);
  // After the program has ended, the terminal goes on as a terminal does:
  // the answers still due arrive (at the line discipline, for whoever reads
  // the terminal next), and what the terminal then shows is read until
  // nothing has come for `quiet`.
  void Linger(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));
  // What came from the terminal after the program's last byte: echo of
  // input that no one read.
  std::string OutputAfterExit() const;
  // Bytes waiting in the terminal's input queue, read by no one yet.
  int InputQueued() const;
  void Signal(int signal) const;
  // Waits until the program has stopped (SIGTSTP); false after the timeout.
  bool WaitStopped(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Bytes drawn on the terminal by someone else, such as a shell while the
  // program is stopped.
  void Paint(const std::string& bytes) { vt_.Feed(bytes); }
  // A field of /proc/PID/status in kB (VmHWM, VmRSS), or -1.
  long MemoryKb(const std::string& field) const;
  // Private_Dirty of /proc/PID/smaps_rollup in kB, or -1: the pages written
  // that are the program's alone, shared with no other process.
  long PrivateDirtyKb() const;
  // CPU time the program has used, from /proc/PID/schedstat.
  std::chrono::nanoseconds Cpu() const;
  void Resize(int rows, int columns);
  // Closes the terminal's master side, as a terminal window closing does.
  void HangUp();

  const VtermEmulator& screen() const { return vt_; }
  const std::string& output() const { return output_; }
  // What the program wrote to standard error.
  const std::string& errors() const { return errors_; }
  // The terminal settings before the program started and now.
  const struct termios& termiosBefore() const { return before_; }
  struct termios TermiosNow() const;
  pid_t pid() const { return pid_; }
  // The terminal's side the program holds: the same open file as its
  // standard input, so its file status flags are the program's too.
  int terminalFd() const { return slave_; }
  // When the program was started, just before the fork.
  Clock::time_point started() const { return started_; }

 private:
  struct Answer {
    Clock::time_point due;
    std::string bytes;
  };

  // Sends the answers that are due; reads output for up to timeoutMs (less
  // when an answer falls due first). True when output came.
  bool Pump(int timeoutMs, bool answer = true);
  void SendDueAnswers();
  int MsUntilAnswer(int timeoutMs) const;
  // Shows the program's output on the terminal and queues its answers.
  void Take(std::string_view bytes);
  void ReadErrors();

  VtermEmulator vt_;
  std::optional<std::chrono::milliseconds> answerAfter_;
  bool keyboardProtocol_ = false;
  std::deque<Answer> answers_;
  std::size_t exitOutput_ = std::string::npos;  // output_'s size when the program had ended
  bool emulate_ = true;
  int master_ = -1;
  int slave_ = -1;
  int errorPipe_ = -1;  // the read end of the program's standard error
  int endFd_ = -1;      // readable once the program has ended (a pidfd)
  pid_t pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  std::string output_;
  std::string errors_;
  struct termios before_ {};
  Clock::time_point started_;
};

}  // namespace qel
