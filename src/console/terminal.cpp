#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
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

// Every signal whose default action ends the process, but the crash
// signals: sent from outside, each ends the program with the terminal
// restored. The real-time signals join them at run time (SIGRTMIN is no
// constant).
constexpr std::array<int, 17> EndingSignals{SIGHUP,  SIGINT,  SIGQUIT, SIGTRAP,   SIGUSR1, SIGUSR2,
                                            SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                            SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS};
constexpr std::array<int, 3> EventSignals{SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array<int, 5> CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// How long the program waits, from the query, for the terminal's answer
// before it gives the terminal back: longer than any round trip a reader
// would bear, short enough not to be felt where no answer ever comes.
constexpr std::int64_t AnswerBoundMs = 500;

// Column 1 of the line below the 25 rows, scrolling where the terminal has
// only 25: where the shell's prompt starts after an end that leaves the
// screen standing. The row scrolled in is the shell's, in its colours, and
// so is all below it on a taller terminal.
constexpr std::string_view BelowScreen = "\x1b[0m\x1b[25;1H\n\x1b[J";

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
  int outFlags = 0;
};
EmergencyRestore emergency;
std::array<struct sigaction, NSIG> previousActions;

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
  if (emergency.flagsChanged) {
    ::fcntl(emergency.out, F_SETFL, emergency.outFlags);
    ::fcntl(emergency.in, F_SETFL, emergency.flags);
  }
  if (emergency.termiosChanged) ::tcsetattr(emergency.in, TCSANOW, &emergency.termios);
  // SA_RESETHAND has made the action the default one again.
  ::raise(signal);
}

template <typename Action>
void ForEachEndingSignal(Action action) {
  for (int signal : EndingSignals) action(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) action(signal);
}

template <typename Action>
void ForEachHandledSignal(Action action) {
  ForEachEndingSignal(action);
  for (int signal : EventSignals) action(signal);
  for (int signal : CrashSignals) action(signal);
}

void SetHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

std::uint64_t Bit(int signal) { return std::uint64_t{1} << (signal - 1); }

bool Has(std::uint64_t set, int signal) { return (set & Bit(signal)) != 0; }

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

Terminal::Terminal(int inputFd, int outputFd, Clock clock)
    : in_(inputFd), out_(outputFd), clock_(std::move(clock)) {}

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
    // The decoder takes the answers as they come.
    queryMs_ = NowMs();
    Write(StartQueries);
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

void Terminal::RestoreBelowScreen() {
  if (started_) Write(BelowScreen);
  Restore();
}

void Terminal::InstallSignals() {
  if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) Fail("pipe2");
  emergency = EmergencyRestore{};
  emergency.writePipe = pipe_[1];
  emergency.in = in_;
  emergency.out = out_;
  ForEachHandledSignal([](int signal) { ::sigaction(signal, nullptr, &previousActions[signal]); });
  Record(Change::Signals);
  // The ending signals interrupt a blocked write, so that a terminal that
  // stopped reading cannot keep the program from ending.
  ForEachEndingSignal([](int signal) { SetHandler(signal, OnSignal, 0); });
  for (int signal : EventSignals) SetHandler(signal, OnSignal, SA_RESTART);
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

  // Both sides, each read before either is changed: the output may be an
  // open file of its own, which a terminal that stops reading would
  // otherwise block for good, past any signal that should end the program.
  savedFlags_ = ::fcntl(in_, F_GETFL);
  savedOutFlags_ = ::fcntl(out_, F_GETFL);
  if (savedFlags_ < 0 || savedOutFlags_ < 0 || ::fcntl(in_, F_SETFL, savedFlags_ | O_NONBLOCK) != 0 ||
      ::fcntl(out_, F_SETFL, savedOutFlags_ | O_NONBLOCK) != 0) {
    Fail("fcntl");
  }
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
// one write, then, once the terminal has answered, the input flags and
// termios.
void Terminal::LeaveModes() {
  if (const UndoSequence undo = UndoBytes(); !undo.view().empty()) Write(undo.view());
  if (std::find(changes_.begin(), changes_.end(), Change::RawMode) != changes_.end()) AwaitAnswer();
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
      ForEachHandledSignal([](int signal) { ::sigaction(signal, &previousActions[signal], nullptr); });
      ::close(pipe_[0]);
      ::close(pipe_[1]);
      pipe_[0] = pipe_[1] = -1;
      pendingSignals_ = 0;
      break;
    case Change::RawMode:
      // Keys typed while the program ended are not the shell's either.
      ::tcflush(in_, TCIFLUSH);
      ::tcsetattr(in_, TCSANOW, &saved_);
      break;
    case Change::NonBlocking:
      ::fcntl(out_, F_SETFL, savedOutFlags_);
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
  emergency.outFlags = savedOutFlags_;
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
  ::fcntl(out_, F_SETFL, savedOutFlags_ | O_NONBLOCK);
  Write("\x1b[?25l\x1b[?7l");
}

// Reads until the terminal's answer to the device-attributes query has
// come, dropping what it reads, and at most until AnswerBoundMs after the
// query: an answer that came once the terminal was given back would be
// echoed on the screen and typed into the shell's next command line. Where
// the answer came long ago this costs nothing; a terminal that has gone
// away ends the wait at once. Allocates nothing: memory may have run out.
void Terminal::AwaitAnswer() {
  std::array<char, 256> buffer;
  while (!answer_.Came()) {
    const std::int64_t left = queryMs_ + AnswerBoundMs - NowMs();
    if (left <= 0) return;
    pollfd fd{in_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, static_cast<int>(left));
    if ((ready < 0 && errno == EINTR) || ready == 0) continue;  // the clock says when the bound has passed
    if (ready < 0 || (fd.revents & POLLIN) == 0) return;
    const ssize_t n = ::read(in_, buffer.data(), buffer.size());
    if (n > 0) {
      answer_.Feed({buffer.data(), static_cast<std::size_t>(n)});
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      return;
    }
  }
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
  std::uint64_t ending = pendingSignals_;
  for (int signal : EventSignals) ending &= ~Bit(signal);
  return ending == 0 ? 0 : std::countr_zero(ending) + 1;
}

std::optional<TerminalEvent> Terminal::SignalEvent() {
  using Kind = TerminalEvent::Kind;
  if (int signal = EndingSignal()) return Event(Kind::Signalled, signal);
  const std::uint64_t signals = std::exchange(pendingSignals_, 0);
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
  Write(BelowScreen);  // the shell's prompt and its "Stopped" below what the program drew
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

// Some of the bytes waiting now, at most MaxReadBytes; nullopt when none
// after all.
std::optional<TerminalEvent> Terminal::ReadInput() {
  std::array<char, MaxReadBytes> buffer;
  ssize_t n;
  do {
    n = ::read(in_, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
  if (n <= 0) return Event(TerminalEvent::Kind::HungUp);  // end of file or EIO: the terminal is gone
  TerminalEvent event = Event(TerminalEvent::Kind::Input);
  event.bytes.assign(buffer.data(), static_cast<std::size_t>(n));
  answer_.Feed(event.bytes);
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
    // Once the program is ending, the last frame and the restore are sent
    // only where the terminal takes them now: it may never read again.
    if (EndingSignal()) return false;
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

std::int64_t Terminal::NowMs() { return clock_(); }

std::int64_t Terminal::MonotonicMs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace qel
