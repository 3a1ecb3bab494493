// The reader inside real terminals that run without a display: tmux and GNU
// screen, each with its default settings (GNU screen erases without the
// background colour, and drops 24-bit colours). Each runs on a socket of
// its own in the test's directory, with a client attached on a
// pseudo-terminal fed to libvterm: that shows what the multiplexer shows a
// user, erased cells' backgrounds included, which tmux's capture-pane
// leaves out. Every screen is compared cell by cell with the same steps run
// straight on a pseudo-terminal, and the text with the multiplexer's own
// dump (capture-pane, hardcopy).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "issue_fixture.h"
#include "pty_session.h"
#include "reader_texts.h"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string Down = "\x1b[B", Enter = "\r", Esc = "\x1b";
using reader_texts::ErrorText;
using reader_texts::FinishPrompt;
using reader_texts::MenuTitle;
using reader_texts::PagingPrompt;

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs a tool to its end, at most `timeout`, and returns what it printed,
// or nullopt when it failed or took too long (it is killed then).
std::optional<std::string> RunTool(std::vector<std::string> argv, std::vector<std::string> env,
                                   std::chrono::milliseconds timeout = 3s) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const std::vector<char*> args = Pointers(argv);
  const std::vector<char*> envp = Pointers(env);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string output;
  const auto deadline = Clock::now() + timeout;
  for (char buffer[4096];;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    struct pollfd p {out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

// Ended: no such process, or one that has ended and waits to be reaped by
// whoever adopted it.
bool Gone(pid_t pid) {
  if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || line.compare(close, 3, ") Z") == 0;
}

// Ends a server we started: first politely, then by its pid.
void StopServer(pid_t pid, const std::function<void()>& politely) {
  if (pid <= 0) return;
  politely();
  const auto deadline = Clock::now() + 2s;
  while (!Gone(pid) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  if (!Gone(pid)) ::kill(pid, SIGKILL);
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// The 80x25 text, one line a row, trailing blanks dropped, every character
// outside printable ASCII as '?': GNU screen's hardcopy writes only the low
// byte of a glyph's code point.
std::string TextOf(const VtermEmulator& vt) {
  std::string text;
  for (int row = 1; row <= 25; ++row) {
    std::string line;
    for (int column = 1; column <= 80; ++column) {
      const char32_t ch = vt.CellAt(row, column).ch;
      line += ch >= 0x20 && ch < 0x7f ? static_cast<char>(ch) : '?';
    }
    text += TrimRight(line) + "\n";
  }
  return text;
}

// A dump: UTF-8 (tmux) or one byte a cell (screen).
std::string TextOf(const std::string& dump) {
  std::istringstream lines(dump);
  std::string text;
  int rows = 0;
  for (std::string line; rows < 25 && std::getline(lines, line); ++rows) {
    std::string ascii;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if (byte >= 0x20 && byte < 0x7f) {
        ascii += static_cast<char>(byte);
        continue;
      }
      ascii += '?';
      if (byte >= 0xc0) {
        while (i + 1 < line.size() && (static_cast<unsigned char>(line[i + 1]) & 0xc0) == 0x80) ++i;
      }
    }
    text += TrimRight(ascii) + "\n";
  }
  for (; rows < 25; ++rows) text += "\n";
  return text;
}

// The first cells whose glyph or colours differ; a blank's foreground is
// left out (it is checked where it matters).
std::string Differences(const VtermEmulator& want, const VtermEmulator& got) {
  std::string report;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto w = want.CellAt(row, column), g = got.CellAt(row, column);
      const bool same = w.ch == g.ch && w.background == g.background &&
                        (w.ch == U' ' || (w.foreground == g.foreground && w.blink == g.blink));
      if (same || ++count > 5) continue;
      report += "(" + std::to_string(row) + "," + std::to_string(column) + ") shows fg " +
                std::to_string(g.foreground) + " bg " + std::to_string(g.background) + " U+" +
                std::to_string(static_cast<unsigned>(g.ch)) + ", plain pty fg " + std::to_string(w.foreground) +
                " bg " + std::to_string(w.background) + " U+" + std::to_string(static_cast<unsigned>(w.ch)) + "\n";
    }
  }
  if (count > 5) report += "... " + std::to_string(count) + " cells differ\n";
  return report;
}

// A multiplexer running the reader in the test's directory. The reader runs
// under sh, which writes its exit status to a file and then waits, so that
// the reader's last screen stays on show.
class Multiplexer {
 public:
  virtual ~Multiplexer() = default;
  // What the multiplexer itself says is on the screen, as text.
  virtual std::string Dump() = 0;
  PtySession& client() { return *client_; }

  std::optional<int> ExitStatus(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = Clock::now() + timeout;
    const std::filesystem::path file = dir_.Path() / "status";
    while (Clock::now() < deadline) {
      std::ifstream in(file);
      int status = -1;
      if (in >> status) return status;
      client_->Settle(20ms);
    }
    return std::nullopt;
  }

 protected:
  Multiplexer(const TempDir& dir, std::string colorTerm) : dir_(dir), colorTerm_(std::move(colorTerm)) {}

  std::vector<std::string> Environment() const {
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = {"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin"),
                                    "HOME=" + dir_.Path().string(), "TERM=xterm-256color", "LANG=C.UTF-8",
                                    "SCREENDIR=" + (dir_.Path() / "screens").string()};
    if (!colorTerm_.empty()) env.push_back("COLORTERM=" + colorTerm_);
    return env;
  }

  // The window stays after the reader ends, with its last screen on it;
  // echo is left on, so an answer the reader failed to wait for shows.
  static std::vector<std::string> ReaderCommand() {
    return {"sh", "-c", "\"$0\"; echo $? > status; exec sleep 60", BuiltReader()};
  }

  void StartClient(const std::string& program, std::vector<std::string> arguments) {
    PtySession::Options options;
    options.program = program;
    options.arguments = std::move(arguments);
    options.env = Environment();
    client_ = std::make_unique<PtySession>(dir_, options);
  }

  const TempDir& dir_;
  std::string colorTerm_;
  std::unique_ptr<PtySession> client_;
};

class Tmux : public Multiplexer {
 public:
  Tmux(const TempDir& dir, const std::string& colorTerm) : Multiplexer(dir, colorTerm) {
    socket_ = (dir.Path() / "tmux.sock").string();
    // Only what the test needs: no status line, Esc passed on at once, and
    // the outer terminal (libvterm) told it takes 24-bit colours. TERM
    // inside stays tmux's default, screen.
    dir.Write("tmux.conf",
              "set -g status off\nset -sg escape-time 0\nset -as terminal-features ',xterm-256color:RGB'\n");
    std::vector<std::string> arguments = {"-u", "-S", socket_, "-f", (dir.Path() / "tmux.conf").string(),
                                          "new-session", "-x", "80", "-y", "25"};
    for (const std::string& word : ReaderCommand()) arguments.push_back(word);
    StartClient("tmux", arguments);
    if (auto pid = Tool({"display-message", "-p", "#{pid}"}); pid && !pid->empty()) server_ = std::stoi(*pid);
    for (auto deadline = Clock::now() + 3s; server_ <= 0 && Clock::now() < deadline;) {
      client_->Settle(20ms);
      if (auto pid = Tool({"display-message", "-p", "#{pid}"}); pid && !pid->empty()) server_ = std::stoi(*pid);
    }
  }
  ~Tmux() override {
    StopServer(server_, [this] { Tool({"kill-server"}); });
  }

  std::string Dump() override { return Tool({"capture-pane", "-p"}).value_or("(capture-pane failed)"); }
  std::string DumpWithColours() { return Tool({"capture-pane", "-p", "-e"}).value_or(""); }
  bool ServerRunning() const { return server_ > 0; }

 private:
  std::optional<std::string> Tool(std::vector<std::string> words) const {
    std::vector<std::string> argv = {"tmux", "-S", socket_};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunTool(argv, Environment());
  }

  std::string socket_;
  pid_t server_ = -1;
};

class GnuScreen : public Multiplexer {
 public:
  GnuScreen(const TempDir& dir, const std::string& colorTerm) : Multiplexer(dir, colorTerm) {
    const std::filesystem::path screens = dir.Path() / "screens";
    std::filesystem::create_directory(screens);
    ::chmod(screens.c_str(), 0700);
    // Screen's defaults but for the start-up message and the wait on a
    // lone Esc for a key sequence (300 ms).
    dir.Write("screenrc", "startup_message off\nmaptimeout 5\n");
    std::vector<std::string> arguments = {"-U", "-S", "qel", "-c", (dir.Path() / "screenrc").string()};
    for (const std::string& word : ReaderCommand()) arguments.push_back(word);
    StartClient("screen", arguments);
    for (auto deadline = Clock::now() + 3s; server_ <= 0 && Clock::now() < deadline;) {
      client_->Settle(20ms);
      for (const auto& entry : std::filesystem::directory_iterator(screens)) {
        const std::string name = entry.path().filename().string();  // PID.qel
        if (name.ends_with(".qel")) server_ = std::stoi(name);
      }
    }
  }
  ~GnuScreen() override {
    StopServer(server_, [this] { Tool({"-X", "quit"}); });
  }

  std::string Dump() override {
    const std::filesystem::path file = dir_.Path() / "hardcopy";
    std::filesystem::remove(file);
    if (!Tool({"-X", "hardcopy", file.string()})) return "(hardcopy failed)";
    for (auto deadline = Clock::now() + 2s; !std::filesystem::exists(file) && Clock::now() < deadline;) {
      std::this_thread::sleep_for(10ms);
    }
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool ServerRunning() const { return server_ > 0; }

 private:
  std::optional<std::string> Tool(std::vector<std::string> words) const {
    std::vector<std::string> argv = {"screen", "-S", "qel"};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunTool(argv, Environment());
  }

  pid_t server_ = -1;
};

std::unique_ptr<Multiplexer> Start(const std::string& which, const TempDir& dir, const std::string& colorTerm) {
  if (which == "tmux") return std::make_unique<Tmux>(dir, colorTerm);
  return std::make_unique<GnuScreen>(dir, colorTerm);
}

// The same steps straight on a pseudo-terminal, for comparison.
std::unique_ptr<PtySession> Plain(const TempDir& dir, const std::string& colorTerm) {
  PtySession::Options options;
  options.env = {"TERM=xterm-256color"};
  if (!colorTerm.empty()) options.env.push_back("COLORTERM=" + colorTerm);
  return std::make_unique<PtySession>(dir, options);
}

bool Shows(PtySession& s, int row, const std::string& text) {
  const bool shown = s.WaitForText(row, text);
  s.Settle();
  return shown;
}

// Both show the same cells, and the multiplexer's own dump the same text.
// The client draws a little after the multiplexer has the bytes: allow it
// two seconds to agree.
void ExpectSame(Multiplexer& m, PtySession& plain, const std::string& when) {
  SCOPED_TRACE(when);
  m.client().WaitFor([&](const VtermEmulator& vt) { return Differences(plain.screen(), vt).empty(); }, 2s);
  EXPECT_EQ(Differences(plain.screen(), m.client().screen()), "");
  std::string dump = m.Dump();
  for (auto deadline = Clock::now() + 2s; TextOf(dump) != TextOf(plain.screen()) && Clock::now() < deadline;) {
    std::this_thread::sleep_for(20ms);
    dump = m.Dump();
  }
  EXPECT_EQ(TextOf(dump), TextOf(plain.screen()));
}

class Terminals : public ::testing::TestWithParam<std::tuple<std::string, std::string>> {
 protected:
  void SetUp() override {
    const std::string& which = std::get<0>(GetParam());
    if (!OnPath(which)) GTEST_SKIP() << which << " is not installed (scripts/setup.sh installs it)";
  }
  const std::string& Which() const { return std::get<0>(GetParam()); }
  const std::string& ColorTerm() const { return std::get<1>(GetParam()); }
};

TEST_P(Terminals, MenuArticleAndEscShowTheirColours) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"Hives in Winter", NumberedLines(30, "Winter line ")},
                                        {"Swarm Season", NumberedLines(30, "Swarm line ")}}));
  auto m = Start(Which(), dir, ColorTerm());
  auto plain = Plain(dir, ColorTerm());

  ASSERT_TRUE(Shows(m->client(), 1, MenuTitle)) << m->client().screen().Text();
  ASSERT_TRUE(Shows(*plain, 1, MenuTitle));
  ExpectSame(*m, *plain, "the menu");
  // The blue fill is made of erased blanks; the title keeps its colour.
  const VtermEmulator& vt = m->client().screen();
  EXPECT_EQ(vt.CellAt(5, 40).background, 1) << "the menu's blue fill";
  EXPECT_EQ(vt.CellAt(1, 30).foreground, 10) << "the title's light green";

  for (PtySession* s : {&m->client(), plain.get()}) s->Send(Down + Enter);
  ASSERT_TRUE(Shows(m->client(), 25, PagingPrompt)) << m->client().screen().Text();
  ASSERT_TRUE(Shows(*plain, 25, PagingPrompt));
  ExpectSame(*m, *plain, "an article's first page");
  EXPECT_EQ(vt.CellAt(25, 1).background, 1) << "the prompt row's blue";
  EXPECT_EQ(vt.CellAt(10, 70).background, 0) << "the body's black";

  for (PtySession* s : {&m->client(), plain.get()}) s->Send(Esc);
  ASSERT_TRUE(Shows(m->client(), 25, FinishPrompt));
  ASSERT_TRUE(Shows(*plain, 25, FinishPrompt));
  ExpectSame(*m, *plain, "Esc at the page break");

  for (PtySession* s : {&m->client(), plain.get()}) s->Send(" ");
  ASSERT_TRUE(Shows(m->client(), 1, MenuTitle));
  ASSERT_TRUE(Shows(*plain, 1, MenuTitle));
  for (PtySession* s : {&m->client(), plain.get()}) s->Send(Esc);
  EXPECT_EQ(m->ExitStatus(), 0);
  EXPECT_EQ(plain->WaitExit(), 0);
  m->client().Settle();
  ExpectSame(*m, *plain, "the end after Esc");
  // The cursor is drawn in its cell's colours by some terminals: light grey
  // on black everywhere, never the foreground last used.
  int notLightGreyOnBlack = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto cell = vt.CellAt(row, column);
      notLightGreyOnBlack += cell.ch != U' ' || cell.foreground != 7 || cell.background != 0;
    }
  }
  EXPECT_EQ(notLightGreyOnBlack, 0);
}

TEST_P(Terminals, DamagedIssueEndsOnTheErrorScreen) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", "Not an index at all\r\n");
  auto m = Start(Which(), dir, ColorTerm());
  auto plain = Plain(dir, ColorTerm());
  EXPECT_EQ(m->ExitStatus(), 1);
  EXPECT_EQ(plain->WaitExit(), 1);
  ASSERT_TRUE(m->client().WaitFor([](const VtermEmulator& vt) {
    return vt.Text().find(ErrorText) != std::string::npos;
  })) << m->client().screen().Text();
  m->client().Settle();
  ExpectSame(*m, *plain, "the error screen");
}

std::string Name(const ::testing::TestParamInfo<Terminals::ParamType>& info) {
  const auto& [which, colorTerm] = info.param;
  return (which == "tmux" ? "Tmux" : "GnuScreen") + std::string(colorTerm.empty() ? "" : "_Truecolor");
}

INSTANTIATE_TEST_SUITE_P(Multiplexers, Terminals,
                         ::testing::Combine(::testing::Values("tmux", "screen"),
                                            ::testing::Values("", "truecolor")),
                         Name);

// tmux's own record of the title's colour: 24-bit where asked, as tmux keeps
// those; its erased cells carry no colour in capture-pane, hence the client.
TEST(TerminalsTmux, CapturePaneHoldsTheColoursSent) {
  if (!OnPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"Hives in Winter", NumberedLines(3)}}));
  for (const std::string colorTerm : {"", "truecolor"}) {
    SCOPED_TRACE("COLORTERM=" + colorTerm);
    Tmux tmux(dir, colorTerm);
    ASSERT_TRUE(Shows(tmux.client(), 1, MenuTitle));
    const std::string captured = tmux.DumpWithColours();
    const std::string title = captured.substr(0, captured.find('\n'));
    EXPECT_NE(title.find(colorTerm.empty() ? "\x1b[92m" : "\x1b[38;2;85;255;85m"), std::string::npos) << title;
    EXPECT_NE(title.find(colorTerm.empty() ? "\x1b[44m" : "\x1b[48;2;0;0;170m"), std::string::npos) << title;
  }
}

}  // namespace
}  // namespace qel::e2e

namespace qel::e2e {
namespace {

// Whether the output holds an erase of characters (CSI n X).
bool HasErase(const std::string& output) {
  for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
    const std::size_t end = output.find_first_not_of("0123456789", at + 2);
    if (end != std::string::npos && output[end] == 'X') return true;
  }
  return false;
}

// A terminal terminfo does not know, or no TERM at all: blanks are written,
// and the screen is right on any terminal.
TEST(UnknownTerminal, DrawsAndEndsAsOnAnyOther) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"Hives in Winter", NumberedLines(3)}}));
  struct Case {
    std::vector<std::string> env;
    bool erases;
  };
  const Case cases[] = {{{"TERM=xterm-256color"}, true},
                        {{}, false},
                        {{"TERM="}, false},
                        {{"TERM=no-such-terminal"}, false},
                        {{"TERM=../../../etc/passwd"}, false},
                        {{"TERM=" + std::string(4096, 'x')}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env.empty() ? "no TERM" : c.env[0].substr(0, 30));
    PtySession::Options options;
    options.env = c.env;
    PtySession s(dir, options);
    ASSERT_TRUE(Shows(s, 1, MenuTitle));
    EXPECT_EQ(s.screen().CellAt(5, 40).background, 1);
    EXPECT_EQ(HasErase(s.output()), c.erases);
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace qel::e2e
