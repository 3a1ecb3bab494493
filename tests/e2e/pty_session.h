#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vterm_emulator.h"

namespace qel::e2e {

// A temporary directory that holds one data file (or none), removed after.
class Workdir {
 public:
  Workdir();
  ~Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;
  const std::string& path() const { return path_; }
  void Put(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// The real qel-reader on a pseudo-terminal, its output fed to a terminal
// emulator. Every wait is bounded.
class PtySession {
 public:
  struct Options {
    int rows = 25;
    int columns = 80;
    std::vector<std::string> env = {"TERM=xterm-256color"};
    // What the terminal shows before the program starts.
    std::string before;
  };

  PtySession(const Workdir& dir, Options options);
  PtySession(const Workdir& dir) : PtySession(dir, Options{}) {}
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
  // Reads output until none has come for `quiet`.
  void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(60));
  // Waits for the program to end and returns its exit status (128 + signal
  // when a signal ended it), or -1 after the timeout.
  int WaitExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void Signal(int signal) const;
  void Resize(int rows, int columns);
  // Closes the terminal's master side, as a terminal window closing does.
  void HangUp();

  const VtermEmulator& screen() const { return vt_; }
  const std::string& output() const { return output_; }
  // The terminal settings before the program started and now.
  const struct termios& termiosBefore() const { return before_; }
  struct termios TermiosNow() const;
  pid_t pid() const { return pid_; }

 private:
  bool Pump(int timeoutMs);

  VtermEmulator vt_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool exited_ = false;
  std::string output_;
  struct termios before_ {};
};

}  // namespace qel::e2e
