#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vterm_emulator.h"

namespace qel::bench {

// A program on an 80x25 pseudo-terminal, its output fed to libvterm, with
// the figures the benchmarks read: bytes written, CPU time, peak memory.
// Every wait is bounded.
class PtyProcess {
 public:
  using Clock = std::chrono::steady_clock;

  PtyProcess(const std::vector<std::string>& argv, const std::string& directory,
             const std::vector<std::string>& env);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  void Send(const std::string& bytes);
  // Reads output until `done` holds; false after the timeout.
  bool ReadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Reads output until none has come for `quiet`.
  void ReadUntilQuiet(std::chrono::milliseconds quiet);
  // Waits for the end and returns the exit status (128 + signal), -1 after
  // the timeout.
  int WaitExit(std::chrono::milliseconds timeout);

  const std::string& output() const { return output_; }
  const VtermEmulator& screen() const { return vt_; }
  Clock::time_point started() const { return started_; }
  // CPU time the program has used, from /proc/PID/schedstat.
  std::chrono::nanoseconds Cpu() const;
  // A field of /proc/PID/status in kB (VmHWM, VmRSS).
  long MemoryKb(const std::string& field) const;

 private:
  bool Pump(int timeoutMs);

  VtermEmulator vt_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  int status_ = -1;
  std::string output_;
  Clock::time_point started_;
};

}  // namespace qel::bench
