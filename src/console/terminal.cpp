#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <system_error>
#include <utility>

namespace qel {
namespace {

constexpr std::array<int, 7> PipedSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array<int, 5> CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::array<int, 4> EndingSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// A read takes at most this much, so that a flood of input is taken in
// pieces the program keeps up with.
constexpr std::size_t MaxReadBytes = 16 * 1024;

// What the signal handlers need, kept where they can reach it. It is
// written before the handlers that read it are installed, and kept current
// as changes are made, so that a crash needs only write, tcsetattr, fcntl
// and raise.
struct EmergencyRestore {
  int writePipe = -1;
  int in = -1;
  int out = -1;
  char bytes[64] = {};
  volatile std::sig_atomic_t length = 0;
  bool termiosChanged = false;
  struct termios termios {};
  bool flagsChanged = false;
  int flags = 0;
};
EmergencyRestore emergency;
std::array<struct sigaction, 12> previousActions;

void OnSignal(int signal) {
  int savedErrno = errno;
  auto number = static_cast<unsigned char>(signal);
  if (emergency.writePipe >= 0) [[maybe_unused]] auto n = ::write(emergency.writePipe, &number, 1);
  errno = savedErrno;
}

void OnCrash(int signal) {
  if (emergency.length > 0) {
    [[maybe_unused]] auto n = ::write(emergency.out, emergency.bytes, static_cast<std::size_t>(emergency.length));
  }
  if (emergency.flagsChanged) ::fcntl(emergency.in, F_SETFL, emergency.flags);
  if (emergency.termiosChanged) ::tcsetattr(emergency.in, TCSANOW, &emergency.termios);
  // SA_RESETHAND has made the action the default one again.
  ::raise(signal);
}

std::size_t SignalSlot(int signal) {
  auto piped = std::find(PipedSignals.begin(), PipedSignals.end(), signal);
  if (piped != PipedSignals.end()) return static_cast<std::size_t>(piped - PipedSignals.begin());
  auto crash = std::find(CrashSignals.begin(), CrashSignals.end(), signal);
  return PipedSignals.size() + static_cast<std::size_t>(crash - CrashSignals.begin());
}

void SetHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

unsigned Bit(int signal) { return 1u << SignalSlot(signal); }

bool Has(unsigned set, int signal) { return (set & Bit(signal)) != 0; }

TerminalEvent Event(TerminalEvent::Kind kind, int signal = 0) {
  TerminalEvent event;
  event.kind = kind;
  event.signal = signal;
  return event;
}

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

TerminalNames TerminalNames::FromEnvironment() {
  return {std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("STY"), std::getenv("TMUX")};
}

ColorMode ColorModeFor(const TerminalNames& names) {
  auto value = [](const char* variable) { return std::string_view(variable != nullptr ? variable : ""); };
  const bool inScreen = !value(names.sty).empty() || (value(names.term).starts_with("screen") && names.tmux == nullptr);
  const bool wants24Bit = value(names.colorTerm) == "truecolor" || value(names.colorTerm) == "24bit";
  return wants24Bit && !inScreen ? ColorMode::TrueColor : ColorMode::Ansi16;
}

// A CR that the tty turns into LF (OCRNL) leaves no known way to column 1.
LineFeed LineFeedFor(const struct termios& settings) {
  const tcflag_t flags = settings.c_oflag;
  if ((flags & OPOST) == 0) return LineFeed::Raw;
  if ((flags & OCRNL) != 0) return LineFeed::Unknown;
  return (flags & ONLCR) != 0 ? LineFeed::AddsReturn : LineFeed::Raw;
}

Terminal::Terminal(int inputFd, int outputFd) : in_(inputFd), out_(outputFd) {}

TerminalTraits Terminal::Traits(const TerminalNames& names) const {
  return {ColorModeFor(names), ErasesInBackground(names.term), started_ ? LineFeedFor(raw_) : LineFeed::Unknown};
}

Terminal::~Terminal() { Restore(); }

bool Terminal::IsInteractive(int inputFd, int outputFd) {
  return ::isatty(inputFd) == 1 && ::isatty(outputFd) == 1;
}

void Terminal::Start() {
  if (started_) return;
  if (::tcgetattr(in_, &saved_) != 0) Fail("tcgetattr");
  started_ = true;
  try {
    InstallSignals();
    EnterModes();
    Write("\x1b[?u\x1b[c");  // the keyboard protocol query; the decoder takes the answer
  } catch (...) {
    Restore();
    throw;
  }
}

void Terminal::Restore() {
  if (!started_) return;
  LeaveModes();
  if (!changes_.empty()) Undo(Change::Signals);
  changes_.clear();
  started_ = false;
}

void Terminal::InstallSignals() {
  if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) Fail("pipe2");
  emergency = EmergencyRestore{};
  emergency.writePipe = pipe_[1];
  emergency.in = in_;
  emergency.out = out_;
  for (int signal : PipedSignals) ::sigaction(signal, nullptr, &previousActions[SignalSlot(signal)]);
  for (int signal : CrashSignals) ::sigaction(signal, nullptr, &previousActions[SignalSlot(signal)]);
  Record(Change::Signals);
  // The ending signals interrupt a blocked write, so that a terminal that
  // stopped reading cannot keep the program from ending.
  for (int signal : EndingSignals) SetHandler(signal, OnSignal, 0);
  for (int signal : {SIGWINCH, SIGTSTP, SIGCONT}) SetHandler(signal, OnSignal, SA_RESTART);
  for (int signal : CrashSignals) SetHandler(signal, OnCrash, SA_RESETHAND);
}

// Raw mode and the screen modes, each recorded as it is made.
void Terminal::EnterModes() {
  raw_ = saved_;
  raw_.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw_.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw_.c_cflag = (raw_.c_cflag & ~(CSIZE | PARENB)) | CS8;
  raw_.c_cc[VMIN] = 1;
  raw_.c_cc[VTIME] = 0;
  if (::tcsetattr(in_, TCSANOW, &raw_) != 0) Fail("tcsetattr");
  Record(Change::RawMode);

  savedFlags_ = ::fcntl(in_, F_GETFL);
  if (savedFlags_ < 0 || ::fcntl(in_, F_SETFL, savedFlags_ | O_NONBLOCK) != 0) Fail("fcntl");
  Record(Change::NonBlocking);

  Record(Change::CursorHidden);
  Record(Change::ColorsUsed);
  Record(Change::AutowrapOff);
  Write("\x1b[?25l\x1b[?7l");
  if (keyboardWanted_) {
    Record(Change::KeyboardPushed);
    Write("\x1b[>1u");
  }
}

// Unwinds every change but the signal handlers, in reverse: the bytes in
// one write, then the input flags and termios.
void Terminal::LeaveModes() {
  if (const UndoSequence undo = UndoBytes(); !undo.view().empty()) Write(undo.view());
  while (!changes_.empty() && changes_.back() != Change::Signals) {
    Undo(changes_.back());
    changes_.pop_back();
    PublishEmergencyRestore();
  }
}

void Terminal::Undo(Change change) {
  switch (change) {
    case Change::Signals:
      emergency.writePipe = -1;
      for (int signal : PipedSignals) ::sigaction(signal, &previousActions[SignalSlot(signal)], nullptr);
      for (int signal : CrashSignals) ::sigaction(signal, &previousActions[SignalSlot(signal)], nullptr);
      ::close(pipe_[0]);
      ::close(pipe_[1]);
      pipe_[0] = pipe_[1] = -1;
      pendingSignals_ = 0;
      break;
    case Change::RawMode:
      // Replies to our queries that came too late must not reach the shell.
      ::tcflush(in_, TCIFLUSH);
      ::tcsetattr(in_, TCSANOW, &saved_);
      break;
    case Change::NonBlocking:
      ::fcntl(in_, F_SETFL, savedFlags_);
      break;
    default:
      break;  // undone by the bytes LeaveModes wrote
  }
}

void Terminal::Record(Change change) {
  changes_.push_back(change);
  PublishEmergencyRestore();
}

// The bytes that undo the screen modes, latest change first. Built without
// allocating, so that a restore still works when memory has run out.
Terminal::UndoSequence Terminal::UndoBytes() const {
  UndoSequence undo;
  auto add = [&undo](std::string_view piece) {
    std::memcpy(undo.bytes.data() + undo.length, piece.data(), piece.size());
    undo.length += piece.size();
  };
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
    switch (*change) {
      case Change::CursorHidden: add("\x1b[?25h"); break;
      case Change::ColorsUsed: add("\x1b[0m"); break;
      case Change::AutowrapOff: add("\x1b[?7h"); break;
      case Change::KeyboardPushed: add("\x1b[<u"); break;
      default: break;
    }
  }
  return undo;
}

void Terminal::PublishEmergencyRestore() const {
  const UndoSequence undo = UndoBytes();
  bool raw = std::find(changes_.begin(), changes_.end(), Change::RawMode) != changes_.end();
  bool nonBlocking = std::find(changes_.begin(), changes_.end(), Change::NonBlocking) != changes_.end();
  emergency.length = 0;  // never half-written bytes, should a crash come now
  emergency.termios = saved_;
  emergency.termiosChanged = raw;
  emergency.flags = savedFlags_;
  emergency.flagsChanged = nonBlocking;
  std::size_t length = std::min(undo.length, sizeof emergency.bytes);
  std::memcpy(emergency.bytes, undo.bytes.data(), length);
  emergency.length = static_cast<std::sig_atomic_t>(length);
}

// After a continue that no stop of ours came before (SIGSTOP from outside):
// whoever ran meanwhile may have changed the modes; set them again.
void Terminal::ReapplyModes() {
  ::tcsetattr(in_, TCSANOW, &raw_);
  ::fcntl(in_, F_SETFL, savedFlags_ | O_NONBLOCK);
  Write("\x1b[?25l\x1b[?7l");
}

void Terminal::PushKeyboardProtocol() {
  if (!started_ || keyboardWanted_) return;
  keyboardWanted_ = true;
  Record(Change::KeyboardPushed);
  Write("\x1b[>1u");
}

// Moves the signal numbers from the pipe to pendingSignals_; true when one
// came.
bool Terminal::TakeSignals() {
  std::array<unsigned char, 64> numbers;
  bool any = false;
  for (;;) {
    ssize_t n = ::read(pipe_[0], numbers.data(), numbers.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) pendingSignals_ |= Bit(numbers[static_cast<std::size_t>(i)]);
    any = true;
  }
  return any;
}

int Terminal::EndingSignal() const {
  for (int signal : EndingSignals) {
    if (Has(pendingSignals_, signal)) return signal;
  }
  return 0;
}

std::optional<TerminalEvent> Terminal::SignalEvent() {
  using Kind = TerminalEvent::Kind;
  if (int signal = EndingSignal()) return Event(Kind::Signalled, signal);
  unsigned signals = std::exchange(pendingSignals_, 0);
  if (Has(signals, SIGTSTP)) {
    if (!Suspend()) return Event(Kind::HungUp);
    TakeSignals();
    if (int signal = EndingSignal()) return Event(Kind::Signalled, signal);
    pendingSignals_ = 0;  // the continue that woke us, and any resize, are this resume
    return Event(Kind::Resumed);
  }
  if (Has(signals, SIGCONT)) {
    ReapplyModes();
    return Event(Kind::Resumed);
  }
  if (Has(signals, SIGWINCH)) return Event(Kind::Resized);
  return std::nullopt;
}

// Gives the terminal back and stops; returns once continued, with the
// terminal taken again, or false when it cannot be taken again.
bool Terminal::Suspend() {
  LeaveModes();
  SetHandler(SIGTSTP, SIG_DFL, 0);
  ::raise(SIGTSTP);  // an orphaned process group ignores it: no one could continue us
  SetHandler(SIGTSTP, OnSignal, SA_RESTART);
  try {
    EnterModes();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

TerminalEvent Terminal::Wait(int timeoutMs) {
  using Kind = TerminalEvent::Kind;
  std::int64_t deadline = timeoutMs < 0 ? -1 : NowMs() + timeoutMs;
  for (;;) {
    if (auto event = SignalEvent()) return *event;
    std::array<pollfd, 2> fds{{{in_, POLLIN, 0}, {pipe_[0], POLLIN, 0}}};
    int left = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - NowMs()));
    int ready = ::poll(fds.data(), fds.size(), left);
    if (ready < 0 && errno != EINTR) Fail("poll");
    if (fds[1].revents & POLLIN) TakeSignals();
    if (pendingSignals_ != 0) continue;
    if (fds[0].revents & POLLIN) {
      if (auto event = ReadInput()) return *event;
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      return Event(Kind::HungUp);
    } else if (ready == 0) {
      return Event(Kind::Timeout);
    }
  }
}

// The bytes waiting now; nullopt when none after all.
std::optional<TerminalEvent> Terminal::ReadInput() {
  TerminalEvent event = Event(TerminalEvent::Kind::Input);
  std::array<char, 4096> buffer;
  while (event.bytes.size() < MaxReadBytes) {
    ssize_t n = ::read(in_, buffer.data(), buffer.size());
    if (n > 0) {
      event.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else if (event.bytes.empty()) {
      return Event(TerminalEvent::Kind::HungUp);  // end of file or EIO: the terminal is gone
    } else {
      break;  // the bytes first; the next read finds the end again
    }
  }
  if (event.bytes.empty()) return std::nullopt;
  return event;
}

void Terminal::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(out_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      TakeSignals();
      if (EndingSignal()) return;  // the program is ending; Wait says so next
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitWritable()) return;
    } else {
      return;  // the terminal is gone; Wait says so next
    }
  }
}

// Waits until the output takes bytes again; false when the terminal is gone
// or the program is to end.
bool Terminal::WaitWritable() {
  for (;;) {
    std::array<pollfd, 2> fds{{{out_, POLLOUT, 0}, {pipe_[0], POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents & POLLIN) TakeSignals();
    if (EndingSignal()) return false;
    if (fds[0].revents & POLLOUT) return true;
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
  }
}

TerminalSize Terminal::Size() {
  struct winsize size {};
  if (::ioctl(out_, TIOCGWINSZ, &size) != 0 && ::ioctl(in_, TIOCGWINSZ, &size) != 0) return {};
  return TerminalSize{size.ws_row, size.ws_col};
}

std::int64_t Terminal::NowMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace qel
