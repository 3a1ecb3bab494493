#include "pty_session.h"

#include "input_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef QEL_READER_PATH
#error "QEL_READER_PATH must name the built qel-reader"
#endif

namespace qel {
namespace {

using Clock = PtySession::Clock;

// The progressive keyboard protocol's query of the flags in force.
constexpr std::string_view KeyboardQuery = "\x1b[?u";

// Rounded up, so that a wait for a moment ends at or after it.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// An exec argument vector over `strings`, which must outlive it.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string BuiltReader() { return QEL_READER_PATH; }

PtySession::PtySession(const TempDir& dir, Options options)
    : vt_(options.rows, options.columns),
      answerAfter_(options.answerAfter),
      keyboardProtocol_(options.keyboardProtocol),
      emulate_(options.emulate) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(options.windowRows >= 0 ? options.windowRows : options.rows);
  size.ws_col = static_cast<unsigned short>(options.windowColumns >= 0 ? options.windowColumns : options.columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  tcgetattr(slave_, &before_);
  vt_.Feed(options.before);
  vt_.TakeAnswers();  // no one asked

  std::vector<std::string> argv = options.arguments;
  argv.insert(argv.begin(), options.program);
  const std::vector<char*> argp = Pointers(argv);
  std::vector<std::string> env = options.env;
  // Under an address-space limit, malloc must not reserve ahead: by default
  // its first call takes 128 kB more than it needs, and a program that uses
  // less than that after its start would never meet the limit where a test
  // wants it to.
  if (options.addressSpaceLimit != 0) env.push_back("MALLOC_TOP_PAD_=0");
  const std::vector<char*> envp = Pointers(env);

  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  started_ = Clock::now();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (options.ownSession) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
    } else {
      setpgid(0, 0);
    }
    dup2(slave_, 0);
    const int out = options.separateOutput ? open(ttyname(slave_), O_RDWR | O_NOCTTY) : slave_;
    dup2(out, 1);
    dup2(errors[1], 2);
    close(master_);
    if (chdir(dir.Path().c_str()) != 0) _exit(126);
    if (options.addressSpaceLimit != 0) {
      const struct rlimit limit {options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  close(errors[1]);
  // The system call itself: glibc 2.36 declares its wrapper without C
  // linkage, so C++ cannot link to it.
  endFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  errorPipe_ = errors[0];
  fcntl(errorPipe_, F_SETFL, fcntl(errorPipe_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtySession::~PtySession() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (errorPipe_ >= 0) close(errorPipe_);
  if (endFd_ >= 0) close(endFd_);
}

void PtySession::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN) {
      return;  // the program is gone and the terminal with it
    } else {
      // A program that has ended reads no more: the rest stays unsent, as
      // a terminal's typing goes nowhere once its program has quit.
      struct pollfd ended {endFd_, POLLIN, 0};
      if (exited_ || (endFd_ >= 0 && poll(&ended, 1, 0) > 0)) return;
      Pump(5);  // the program is busy writing: drain its output
    }
  }
}

void PtySession::ReadErrors() {
  char buffer[4096];
  for (ssize_t n; (n = read(errorPipe_, buffer, sizeof buffer)) > 0;) errors_.append(buffer, static_cast<std::size_t>(n));
}

bool PtySession::Pump(int timeoutMs, bool answer) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ReadErrors();
    if (master_ < 0) return false;
    if (answer) SendDueAnswers();
    struct pollfd p {master_, POLLIN, 0};
    const int wait = answer ? MsUntilAnswer(MsLeft(deadline)) : MsLeft(deadline);
    if (poll(&p, 1, wait) > 0) {
      char buffer[65536];  // big reads keep up with a program that writes fast
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      Take(std::string_view(buffer, static_cast<std::size_t>(n)));
      return true;
    }
    if (Clock::now() >= deadline) return false;
  }
}

void PtySession::SendDueAnswers() {
  while (!answers_.empty() && answers_.front().due <= Clock::now()) {
    const std::string& bytes = answers_.front().bytes;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;  // a terminal too full to take a few bytes: the answer is lost
      done += static_cast<std::size_t>(n);
    }
    answers_.pop_front();
  }
}

int PtySession::MsUntilAnswer(int timeoutMs) const {
  if (answers_.empty()) return timeoutMs;
  return std::min(timeoutMs, MsLeft(answers_.front().due));
}

void PtySession::Take(std::string_view bytes) {
  const std::size_t start = output_.size();
  output_.append(bytes);
  // Without the emulator nothing answers: a driver of hundreds of sessions
  // keeps only the output.
  if (!emulate_) return;
  // libvterm ignores the keyboard query: its answer goes in between
  // libvterm's own, in the order of the queries. A query cut by a read is
  // found once its last byte has come.
  std::string answers;
  std::size_t fed = start;
  if (keyboardProtocol_) {
    const std::size_t from = start >= KeyboardQuery.size() ? start - KeyboardQuery.size() + 1 : 0;
    for (std::size_t at = output_.find(KeyboardQuery, from); at != std::string::npos;
         at = output_.find(KeyboardQuery, at + 1)) {
      const std::size_t end = at + KeyboardQuery.size();
      vt_.Feed(std::string_view(output_).substr(fed, end - fed));
      fed = end;
      answers += vt_.TakeAnswers() + "\x1b[?0u";
    }
  }
  vt_.Feed(std::string_view(output_).substr(fed));
  answers += vt_.TakeAnswers();
  if (answers.empty() || !answerAfter_) return;
  answers_.push_back({Clock::now() + *answerAfter_, std::move(answers)});

}

std::size_t PtySession::ReadAvailable() {
  const std::size_t before = output_.size();
  while (Pump(0)) {
  }
  return output_.size() - before;
}

bool PtySession::WaitFor(const std::function<bool(const VtermEmulator&)>& done,
                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done(vt_)) {
    if (Clock::now() >= deadline) return false;
    Pump(std::min(MsLeft(deadline), 50));
  }
  return true;
}

bool PtySession::WaitForText(int row, const std::string& text, std::chrono::milliseconds timeout) {
  return WaitFor([&](const VtermEmulator& vt) { return vt.Row(row).find(text) != std::string::npos; },
                 timeout);
}

void PtySession::Settle(std::chrono::milliseconds quiet) {
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (Pump(static_cast<int>(quiet.count())) && Clock::now() < limit) {
  }
}

int PtySession::WaitExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) return -1;
    // Woken by the end itself, so that the moment it came is known.
    SendDueAnswers();
    struct pollfd p[] = {{master_, POLLIN, 0}, {endFd_, POLLIN, 0}};
    poll(p, 2, MsUntilAnswer(std::min(MsLeft(deadline), 10)));
    Pump(0);
  }
  while (Pump(0, false)) {
  }
  if (exitOutput_ == std::string::npos) exitOutput_ = output_.size();
  ReadErrors();
  return status_;
}

int PtySession::WaitExitUnread(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() >= deadline) return -1;
    struct pollfd p {endFd_, POLLIN, 0};
    poll(&p, 1, std::min(MsLeft(deadline), 10));
  }
  return status_;
}

void PtySession::Linger(std::chrono::milliseconds quiet) {
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (!answers_.empty() && master_ >= 0 && Clock::now() < limit) Pump(MsUntilAnswer(1000));
  Settle(quiet);
}

std::string PtySession::OutputAfterExit() const {
  return exitOutput_ < output_.size() ? output_.substr(exitOutput_) : std::string();
}

int PtySession::InputQueued() const { return QueuedInput(slave_); }

bool PtySession::WaitStopped(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG | WUNTRACED) == pid_ && WIFSTOPPED(status)) return true;
    if (Clock::now() >= deadline) return false;
    Pump(10);
  }
}

std::chrono::nanoseconds PtySession::Cpu() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/schedstat");
  long long ns = 0;
  stat >> ns;
  return std::chrono::nanoseconds(ns);
}

long PtySession::MemoryKb(const std::string& field) const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream value(line.substr(field.size() + 1));
    long kb = -1;
    value >> kb;
    return kb;
  }
  return -1;
}

long PtySession::PrivateDirtyKb() const {
  std::ifstream rollup("/proc/" + std::to_string(pid_) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Private_Dirty:", 0) != 0) continue;
    std::istringstream value(line.substr(line.find(':') + 1));
    long kb = -1;
    value >> kb;
    return kb;
  }
  return -1;
}

void PtySession::Signal(int signal) const { kill(pid_, signal); }

void PtySession::Resize(int rows, int columns) {
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
  vt_.Resize(rows, columns);
}

void PtySession::HangUp() {
  close(master_);
  master_ = -1;
  answers_.clear();
}

struct termios PtySession::TermiosNow() const {
  struct termios now {};
  tcgetattr(slave_, &now);
  return now;
}

}  // namespace qel
