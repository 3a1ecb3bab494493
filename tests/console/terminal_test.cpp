#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "input_queue.h"
#include "termios_match.h"

namespace qel {
namespace {

using Kind = TerminalEvent::Kind;
constexpr int BoundMs = 5000;  // no test waits longer than this for anything
// A terminal's answer to the device-attributes query.
const std::string DeviceAttributes = "\x1b[?62;22c";

// A status from waitpid within BoundMs, or -1 after killing a child that
// never got there.
int WaitForChild(pid_t pid, int options) {
  for (int waited = 0; waited < BoundMs; waited += 5) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG | options) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    originalFlags_ = fcntl(slave_, F_GETFL);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  termios Now() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  // What the program wrote, read from the master side until `expected` has
  // come (or the bound has passed).
  std::string ReadOutput(std::string_view expected) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BoundMs);
    while (output_.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 10) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
    }
    return std::exchange(output_, {});
  }

  void Type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  // Bytes in the terminal's input queue that no one has read.
  int Queued() const { return QueuedInput(slave_); }

  std::string InputWithin(Terminal& terminal, std::size_t length) {
    std::string input;
    while (input.size() < length) {
      TerminalEvent event = terminal.Wait(BoundMs);
      if (event.kind != Kind::Input) break;
      input += event.bytes;
    }
    return input;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
  int originalFlags_ = 0;
  std::string output_;
};

TEST_F(TerminalTest, RawModeWhileStartedThenTheTermiosExactlyAsBefore) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  termios raw = Now();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | BRKINT), 0u);
  EXPECT_EQ(raw.c_oflag, original_.c_oflag);
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_NE(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
  terminal.Restore();
  EXPECT_EQ(TermiosDifferences(Now(), original_), "");
  EXPECT_EQ(fcntl(slave_, F_GETFL), originalFlags_);
}

// An output opened apart from the input has file status flags of its own:
// both are made non-blocking while the program runs, and both are given
// back as they were.
TEST_F(TerminalTest, AnOutputOpenedApartIsNonBlockingWhileStartedThenAsBefore) {
  const int output = open(ttyname(slave_), O_RDWR | O_NOCTTY);
  ASSERT_GE(output, 0);
  const int outputFlags = fcntl(output, F_GETFL);
  ASSERT_EQ(outputFlags & O_NONBLOCK, 0);
  Terminal terminal(slave_, output);
  terminal.Start();
  EXPECT_NE(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(output, F_GETFL) & O_NONBLOCK, 0);
  terminal.Restore();
  EXPECT_EQ(fcntl(slave_, F_GETFL), originalFlags_);
  EXPECT_EQ(fcntl(output, F_GETFL), outputFlags);
  close(output);
}

TEST_F(TerminalTest, ScreenModesAreUndoneInReverseOnce) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  EXPECT_EQ(ReadOutput("\x1b[c"), "\x1b[?25l\x1b[?7l\x1b[?u\x1b[c");
  terminal.PushKeyboardProtocol();
  terminal.PushKeyboardProtocol();
  EXPECT_EQ(ReadOutput("\x1b[>1u"), "\x1b[>1u");
  terminal.Restore();
  terminal.Restore();
  terminal.Write("end");
  EXPECT_EQ(ReadOutput("end"), "\x1b[<u\x1b[?7h\x1b[0m\x1b[?25hend");
}

TEST_F(TerminalTest, DestructorRestores) {
  {
    Terminal terminal(slave_, slave_);
    terminal.Start();
  }
  EXPECT_EQ(TermiosDifferences(Now(), original_), "");
  EXPECT_EQ(ReadOutput("\x1b[?25h"), "\x1b[?25l\x1b[?7l\x1b[?u\x1b[c\x1b[?7h\x1b[0m\x1b[?25h");
}

TEST_F(TerminalTest, ControlKeysAndCarriageReturnArriveAsBytes) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  Type("\x03\x1a\x1c\r\x11\x13\x16x");
  EXPECT_EQ(InputWithin(terminal, 8), "\x03\x1a\x1c\r\x11\x13\x16x");
}

// A paste is taken a little at a time: one wait hands on at most 1 kB,
// whatever is waiting, and nothing is lost or reordered. The console holds
// the keys of one read at a time, some 32 bytes each, so a paste of any
// size costs a reader no more than a few tens of kB.
TEST_F(TerminalTest, APasteIsTakenInSmallPieces) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  std::string paste;
  for (int i = 0; i < 3000; ++i) paste += static_cast<char>('a' + i % 26);
  Type(paste);
  std::string taken;
  while (taken.size() < paste.size()) {
    const TerminalEvent event = terminal.Wait(BoundMs);
    ASSERT_EQ(event.kind, Kind::Input);
    EXPECT_LE(event.bytes.size(), 1024u);
    taken += event.bytes;
  }
  EXPECT_EQ(taken, paste);
}

TEST_F(TerminalTest, WaitWithNothingToDo) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  EXPECT_EQ(terminal.Wait(0).kind, Kind::Timeout);
  EXPECT_EQ(terminal.Wait(1).kind, Kind::Timeout);
}

TEST_F(TerminalTest, ResizeGivesResizedAndTheNewSize) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
  raise(SIGWINCH);
  EXPECT_EQ(terminal.Wait(BoundMs).kind, Kind::Resized);
  EXPECT_EQ(terminal.Size().rows, 30);
  EXPECT_EQ(terminal.Size().columns, 100);
  EXPECT_EQ(terminal.Wait(0).kind, Kind::Timeout);
}

TEST_F(TerminalTest, HangUpEndsEveryWait) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  close(master_);
  master_ = -1;
  EXPECT_EQ(terminal.Wait(BoundMs).kind, Kind::HungUp);
  EXPECT_EQ(terminal.Wait(-1).kind, Kind::HungUp);
  terminal.Write("into the void");  // neither blocks nor throws
}

TEST_F(TerminalTest, EndingSignalGivesSignalledAndRestoreGivesTheHandlerBack) {
  for (int signal : {SIGTERM, SIGUSR1, SIGPIPE, SIGALRM, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(signal);
    Terminal terminal(slave_, slave_);
    terminal.Start();
    Type(DeviceAttributes);  // so that the restore need not wait for it
    raise(signal);
    TerminalEvent event = terminal.Wait(-1);
    EXPECT_EQ(event.kind, Kind::Signalled);
    EXPECT_EQ(event.signal, signal);
    terminal.Restore();
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
  }
}

// A clock that stands still until the test moves it: a wait bounded on it
// can end by its bound only when the test says so.
struct HandClock {
  std::atomic<std::int64_t> now{0};
  Terminal::Clock Reading() {
    return [this] { return now.load(); };
  }
};

// Runs `action`, which must end without the clock moving. Should it still
// run after BoundMs, the clock jumps a day on so that every bounded wait
// ends, and the answer is true: the action needed the clock.
bool NeededTheClock(HandClock& clock, const std::function<void()>& action) {
  std::atomic<bool> done{false};
  bool rescued = false;
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BoundMs);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done) {
      rescued = true;
      clock.now += 24 * 3600 * 1000;
    }
  });
  action();
  done = true;
  watchdog.join();
  return rescued;
}

// The terminal's answer to the query Start sent is awaited before the
// terminal is given back, however it arrives, and nothing of it or of what
// came with it is left for the shell or echoed. The clock stands still, so
// only the answer can end the wait.
TEST_F(TerminalTest, RestoreAwaitsTheAnswerToTheQueryAndDropsIt) {
  struct Piece {
    int afterMs;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"whole", {{100, DeviceAttributes}}},
      {"cut in two", {{50, "\x1b[?62;"}, {100, "22c"}}},
      {"after the keyboard protocol's answer and a key", {{30, "\x1b[?0u"}, {60, "x"}, {100, DeviceAttributes}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandClock clock;
    Terminal terminal(slave_, slave_, clock.Reading());
    terminal.Start();
    ReadOutput("\x1b[c");
    const auto start = std::chrono::steady_clock::now();
    std::thread answering([&] {
      for (const Piece& piece : c.pieces) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(piece.afterMs));
        Type(piece.bytes);
      }
    });
    EXPECT_FALSE(NeededTheClock(clock, [&] { terminal.Restore(); }));
    answering.join();
    // Had the restore not waited for all of the answer, its rest would now
    // be queued for the shell, and echoed.
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(ReadOutput("\x1b[?25h"), "\x1b[?7h\x1b[0m\x1b[?25h");  // no echo
  }
}

TEST_F(TerminalTest, WithoutAnAnswerRestoreWaitsOnlyUntilTheBoundAfterTheQuery) {
  {
    HandClock clock;
    clock.now = 1000;
    Terminal terminal(slave_, slave_, clock.Reading());
    terminal.Start();
    std::atomic<bool> restored{false};
    std::thread restoring([&] {
      terminal.Restore();
      restored = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clock.now = 1499;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(restored) << "gave the terminal back before the bound";
    clock.now = 1500;
    EXPECT_FALSE(NeededTheClock(clock, [&] { restoring.join(); }));
    EXPECT_TRUE(restored);
  }
  {
    HandClock clock;
    Terminal terminal(slave_, slave_, clock.Reading());
    terminal.Start();
    clock.now = 500;
    EXPECT_FALSE(NeededTheClock(clock, [&] { terminal.Restore(); }));
  }
}

TEST_F(TerminalTest, NoWaitOnceTheAnswerHasComeOrTheTerminalHasGone) {
  {
    HandClock clock;
    Terminal terminal(slave_, slave_, clock.Reading());
    terminal.Start();
    Type("a" + DeviceAttributes + "b");
    EXPECT_EQ(InputWithin(terminal, DeviceAttributes.size() + 2), "a" + DeviceAttributes + "b");
    EXPECT_FALSE(NeededTheClock(clock, [&] { terminal.Restore(); }));
  }
  {
    HandClock clock;
    Terminal terminal(slave_, slave_, clock.Reading());
    terminal.Start();
    close(master_);
    master_ = -1;
    EXPECT_FALSE(NeededTheClock(clock, [&] { terminal.Restore(); }));
  }
}

TEST_F(TerminalTest, ContinueTakesRawModeBack) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  tcsetattr(slave_, TCSANOW, &original_);  // as a shell might while we were stopped
  raise(SIGCONT);
  EXPECT_EQ(terminal.Wait(-1).kind, Kind::Resumed);
  EXPECT_EQ(Now().c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(TerminalTest, WritesAllOfALargeFrameThroughANonBlockingTerminal) {
  Terminal terminal(slave_, slave_);
  terminal.Start();
  ReadOutput("\x1b[c");
  const std::string frame(300'000, 'x');
  std::thread reader([&] { output_ = ReadOutput(std::string(1000, 'x') + "!"); });
  terminal.Write(frame + "!");
  reader.join();
  EXPECT_EQ(output_.size(), frame.size() + 1);
}

TEST_F(TerminalTest, CrashRestoresTheTerminalThenDiesOfTheSignal) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    Terminal terminal(slave_, slave_);
    terminal.Start();
    abort();
  }
  int status = WaitForChild(child, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_EQ(TermiosDifferences(Now(), original_), "");
  EXPECT_NE(ReadOutput("\x1b[?25h").find("\x1b[?7h\x1b[0m\x1b[?25h"), std::string::npos);
}

TEST_F(TerminalTest, StopFromOutsideRestoresAndContinueTakesTheTerminalBack) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);  // a group of its own, with a parent outside it, may stop
    Terminal terminal(slave_, slave_);
    terminal.Start();
    [[maybe_unused]] auto n = write(ready[1], "r", 1);
    bool resumed = terminal.Wait(BoundMs).kind == Kind::Resumed;
    termios now{};
    tcgetattr(slave_, &now);
    bool raw = (now.c_lflag & ICANON) == 0;
    terminal.Restore();
    _exit(resumed && raw ? 0 : 1);
  }
  pollfd fd{ready[0], POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, BoundMs), 1);
  ReadOutput("\x1b[c");
  kill(child, SIGTSTP);
  int status = WaitForChild(child, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(TermiosDifferences(Now(), original_), "");
  // The shell's prompt and its report of the stop below the 25 rows.
  EXPECT_EQ(ReadOutput("\x1b[?25h"), "\x1b[0m\x1b[25;1H\r\n\x1b[J\x1b[?7h\x1b[0m\x1b[?25h");
  kill(child, SIGCONT);
  status = WaitForChild(child, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(ReadOutput("\x1b[?7l").find("\x1b[?25l\x1b[?7l"), std::string::npos);
  close(ready[0]);
  close(ready[1]);
}

TEST(TerminalInteractive, NeedsTerminalsOnBothSides) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_TRUE(Terminal::IsInteractive(slave, slave));
  EXPECT_FALSE(Terminal::IsInteractive(pipeFds[0], slave));
  EXPECT_FALSE(Terminal::IsInteractive(slave, pipeFds[1]));
  for (int fd : {master, slave, pipeFds[0], pipeFds[1]}) close(fd);
}

}  // namespace
}  // namespace qel
