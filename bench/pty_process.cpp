/*
 * Runs a program on an 80x25 pseudo-terminal made by forkpty and keeps the master end
 * non-blocking. Send writes keys and drains output when the write cannot go through. Pump reads
 * one chunk, appends it to output_ and feeds the same bytes to vt_, so the raw output and the
 * emulated screen stay in step. ReadUntil, ReadUntilQuiet and WaitExit are all loops around Pump
 * with a deadline. Cpu and MemoryKb read the child's /proc files by pid, and the destructor kills
 * and reaps a child that WaitExit has not reaped.
 */
#include "pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qel::bench {
namespace {

int MsLeft(PtyProcess::Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PtyProcess::Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyProcess::PtyProcess(const std::vector<std::string>& argv, const std::string& directory,
                       const std::vector<std::string>& env)
    : vt_(ScreenRows, ScreenColumns) {
  // The copies give data() pointers to mutable chars that stay valid until execvpe, and each array
  // ends in the nullptr that exec needs.
  std::vector<std::string> args = argv, vars = env;
  std::vector<char*> argp, envp;
  for (std::string& a : args) argp.push_back(a.data());
  for (std::string& v : vars) envp.push_back(v.data());
  argp.push_back(nullptr);
  envp.push_back(nullptr);
  struct winsize size {};
  size.ws_row = ScreenRows;
  size.ws_col = ScreenColumns;
  // Taken before the fork, so start-up timings from started() include fork and exec.
  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    // forkpty makes the terminal the child's stdin, stdout and stderr; sending stderr to /dev/null
    // keeps diagnostics off the emulated screen.
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    // The distinct exit codes, 126 for a failed chdir and 127 for a failed exec, show up in
    // WaitExit's status.
    if (chdir(directory.c_str()) != 0) _exit(126);
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // Non-blocking, so a write into a full terminal buffer returns at once and Send can drain output
  // instead of hanging.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyProcess::~PtyProcess() {
  // Only a child that has not been reaped is killed, and waitpid then reaps it.
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

void PtyProcess::Send(const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      Pump(5);  // the program is busy writing: drain its output
    }
  }
}

bool PtyProcess::Pump(int timeoutMs) {
  struct pollfd p {master_, POLLIN, 0};
  // poll returns 0 on timeout, and each call reads at most one 64 KiB chunk.
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  vt_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  return true;
}

bool PtyProcess::ReadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    // Polls at most 20 ms at a time, so done() is checked again soon after each chunk.
    Pump(std::min(MsLeft(deadline), 20));
  }
  return true;
}

void PtyProcess::ReadUntilQuiet(std::chrono::milliseconds quiet) {
  const auto limit = Clock::now() + std::chrono::seconds(10);
  // Stops at the first poll that waits `quiet` with no output, or after 10 s for a program that
  // never goes quiet.
  while (Pump(static_cast<int>(quiet.count())) && Clock::now() < limit) {
  }
}

int PtyProcess::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      // A child killed by SIGKILL (9) gives 128 + 9 = 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) return -1;
    // Keeps draining output while waiting, so a child blocked on a full terminal can still finish
    // and exit.
    Pump(1);
  }
  return status_;
}

std::chrono::nanoseconds PtyProcess::Cpu() const {
  // The first field of schedstat is the time spent on a CPU in nanoseconds; if the file cannot be
  // read, the result is 0.
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/schedstat");
  long long ns = 0;
  stat >> ns;
  return std::chrono::nanoseconds(ns);
}

long PtyProcess::MemoryKb(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    // rfind at position 0 tests for a prefix: "VmHWM:" matches and "VmHWMx" does not.
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream value(line.substr(field.size() + 1));
    long kb = -1;
    value >> kb;
    return kb;
  }
  return -1;
}

}  // namespace qel::bench
