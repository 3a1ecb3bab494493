// The real qel-reader's command line: an issue named by its path from
// another directory; every refusal answered on standard error before the
// terminal is touched; --help and --version with no terminal at all.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

#include "issue_fixture.h"
#include "pty_session.h"
#include "reader_texts.h"
#include "version.h"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;

const std::string Esc = "\x1b", Enter = "\r";
using reader_texts::ErrorText;
using reader_texts::FinishPrompt;
using reader_texts::MenuTitle;
using reader_texts::PagingPrompt;

const std::string Before = "\x1b[1;1Hprevious$ ls\r\nsome earlier output";

bool MenuShown(const VtermEmulator& vt) {
  return vt.Row(1).find(MenuTitle) != std::string::npos && vt.Row(25) == std::string(80, ' ');
}

bool RowHas(const VtermEmulator& vt, int row, const std::string& text) {
  return vt.Row(row).find(text) != std::string::npos;
}

void ExpectTermiosUnchanged(const PtySession& s) {
  const struct termios now = s.TermiosNow();
  const struct termios& before = s.termiosBefore();
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(0, std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc));
}

// An issue whose titles and lines say where they come from, so that the
// menu tells which file the reader opened.
std::string IssueNamed(const std::string& name) {
  return BuildIssue({{name + " News", NumberedLines(30, name + " line ")}, {name + " Notes", NumberedLines(2)}});
}

TEST(CommandLineE2E, ReadsAnIssueNamedByItsPathFromAnotherDirectory) {
  TempDir elsewhere;
  elsewhere.Write("spring-1991.qel", IssueNamed("Spring"));
  elsewhere.Write("-x", IssueNamed("Dashed"));
  std::filesystem::create_directory(elsewhere.Path() / "summer");
  elsewhere.Write("summer/NEWS0001.QEL", IssueNamed("Summer"));
  // The working directory holds an issue of its own, which the argument overrides.
  TempDir here("NEWS0001.QEL", IssueNamed("Here"));
  const std::filesystem::path relative = std::filesystem::relative(elsewhere.Path(), here.Path());

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string issue;
  };
  const Case cases[] = {
      {"a file under any name, by a relative path", {(relative / "spring-1991.qel").string()}, "Spring"},
      {"a directory, by its absolute path", {(elsewhere.Path() / "summer").string()}, "Summer"},
      {"a directory with a trailing slash", {(relative / "summer").string() + "/"}, "Summer"},
      {"a file named -x after --", {"--", (relative / "-x").string()}, "Dashed"},
      {"no argument: the working directory's issue", {}, "Here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession::Options options;
    options.arguments = c.arguments;
    PtySession s(here, options);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    ASSERT_TRUE(s.WaitFor([&](const VtermEmulator& vt) { return RowHas(vt, 13, c.issue + " News"); }));
    EXPECT_TRUE(RowHas(s.screen(), 14, c.issue + " Notes"));
    // The article is read from the same file, page by page.
    s.Send(Enter);
    ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return RowHas(vt, 25, PagingPrompt); }));
    EXPECT_TRUE(RowHas(s.screen(), 2, c.issue + " line 1"));
    EXPECT_TRUE(RowHas(s.screen(), 23, c.issue + " line 21"));
    s.Send(" ");
    ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return RowHas(vt, 25, FinishPrompt); }));
    EXPECT_TRUE(RowHas(s.screen(), 3, c.issue + " line 22"));
    EXPECT_TRUE(RowHas(s.screen(), 11, c.issue + " line 30"));
    s.Send(" ");
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.errors(), "");
    ExpectTermiosUnchanged(s);
  }
}

// A file that exists but is damaged passes the checks on the command line
// and ends in the framed error screen, as a damaged NEWS0001.QEL does.
TEST(CommandLineE2E, ADamagedIssueNamedByItsPathShowsTheErrorScreen) {
  TempDir elsewhere("autumn.qel", "Title 00014\n\nLine\n###\n");  // LF-only line ends
  TempDir here("NEWS0001.QEL", IssueNamed("Here"));
  PtySession::Options options;
  options.arguments = {(elsewhere.Path() / "autumn.qel").string()};
  options.before = Before;
  PtySession s(here, options);
  EXPECT_EQ(s.WaitExit(), 1);
  s.Settle();
  EXPECT_TRUE(RowHas(s.screen(), 11, ErrorText));
  EXPECT_EQ(s.screen().Row(1).substr(0, 13), "previous$ ls ");
  EXPECT_EQ(s.errors(), "");
  ExpectTermiosUnchanged(s);
}

// What a refused command line must do on a real terminal: its message and
// status, and nothing at all sent to the terminal or changed in it.
struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  std::string message;
  int status;
  std::string term = "xterm-256color";
};

std::vector<Refusal> Refusals() {
  const std::string tryHelp = "Try 'qel-reader --help'.\n";
  return {
      {"a missing file", {"nowhere"}, "qel-reader: nowhere: No such file or directory\n", 1},
      {"a file below a file", {"spring.qel/NEWS0001.QEL"}, "qel-reader: spring.qel/NEWS0001.QEL: Not a directory\n", 1},
      {"a FIFO", {"pipe.qel"}, "qel-reader: pipe.qel: not a regular file\n", 1},
      {"a device", {"/dev/null"}, "qel-reader: /dev/null: not a regular file\n", 1},
      {"a directory without the data file", {"empty"}, "qel-reader: no NEWS0001.QEL in empty\n", 1},
      {"a directory whose NEWS0001.QEL is a directory", {"nested/"},
       "qel-reader: nested/NEWS0001.QEL: not a regular file\n", 1},
      {"a name that would retitle the terminal and ring its bell", {"\x1b]0;owned\x07.qel"},
       "qel-reader: \\e]0;owned\\x07.qel: No such file or directory\n", 1},
      {"a name with a newline and a C1 CSI", {"two\nlines\xc2\x9b""31m"},
       "qel-reader: two\\x0alines\\xc2\\x9b31m: No such file or directory\n", 1},
      {"an unknown long option", {"--frobnicate"}, "qel-reader: unknown option '--frobnicate'\n" + tryHelp, 2},
      {"an unknown short option", {"-x", "spring.qel"}, "qel-reader: unknown option '-x'\n" + tryHelp, 2},
      {"a value given to --help", {"--help=all"}, "qel-reader: option '--help' takes no value\n" + tryHelp, 2},
      {"two issues", {"spring.qel", "empty"}, "qel-reader: extra operand 'empty': one ISSUE at a time\n" + tryHelp,
       2},
      {"TERM=dumb", {"spring.qel"}, "qel-reader: this terminal (TERM=dumb) cannot show a full screen\n", 2,
       "dumb"},
      {"TERM=dumb with no argument", {}, "qel-reader: this terminal (TERM=dumb) cannot show a full screen\n", 2,
       "dumb"},
  };
}

// A directory holding what the refusals name.
void WriteRefusalFixtures(const TempDir& dir) {
  dir.Write("spring.qel", IssueNamed("Spring"));
  dir.Write("NEWS0001.QEL", IssueNamed("Here"));
  ASSERT_EQ(::mkfifo((dir.Path() / "pipe.qel").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path() / "empty");
  std::filesystem::create_directories(dir.Path() / "nested" / "NEWS0001.QEL");
}

TEST(CommandLineE2E, RefusalsLeaveTheTerminalUntouched) {
  TempDir dir;
  WriteRefusalFixtures(dir);
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    PtySession::Options options;
    options.arguments = c.arguments;
    options.env = {"TERM=" + c.term};
    options.before = Before;
    PtySession s(dir, options);
    EXPECT_EQ(s.WaitExit(), c.status);
    s.Settle();
    EXPECT_EQ(s.errors(), c.message);
    EXPECT_EQ(s.output(), "") << "the terminal was written to";
    EXPECT_EQ(s.screen().Row(1).substr(0, 13), "previous$ ls ");
    ExpectTermiosUnchanged(s);
  }
}

// The program with no terminal at all: a session of its own with no
// controlling terminal, standard input /dev/null, standard output and error
// pipes. Every wait is bounded.
struct Ended {
  int status = -1;  // the exit status, 128 + signal, or -1 after the timeout
  std::string out;
  std::string err;
};

Ended RunWithoutTerminal(const TempDir& dir, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& env = {"TERM=xterm-256color"}, uid_t uid = 0,
                       const std::string& program = BuiltReader()) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) _exit(126);
    if (::chdir(dir.Path().c_str()) != 0) _exit(126);
    if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) _exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Ended run;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (::poll(fds, 2, 100) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  if (open > 0) ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (open == 0) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

TEST(CommandLineE2E, HelpAndVersionNeedNoTerminal) {
  TempDir dir;
  for (const char* option : {"--help", "-h", "--he"}) {
    SCOPED_TRACE(option);
    const Ended run = RunWithoutTerminal(dir, {option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: qel-reader [ISSUE]\n", 0), 0U) << run.out;
    for (const char* part : {"--version", "Enter", "Esc", "Exit status:", "128+N", "man qel-reader"}) {
      EXPECT_NE(run.out.find(part), std::string::npos) << part;
    }
  }
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    const Ended run = RunWithoutTerminal(dir, {option});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "qel-reader " QEL_VERSION "\n");
  }
  // The first of --help and --version wins; neither takes an operand.
  EXPECT_EQ(RunWithoutTerminal(dir, {"-V", "--help"}).out, "qel-reader " QEL_VERSION "\n");
  const Ended extra = RunWithoutTerminal(dir, {"--version", "extra"});
  EXPECT_EQ(extra.status, 2);
  EXPECT_EQ(extra.out, "");
  EXPECT_EQ(extra.err, "qel-reader: extra operand 'extra': --version takes no ISSUE\nTry 'qel-reader --help'.\n");
  EXPECT_EQ(RunWithoutTerminal(dir, {"-hx"}).status, 2);
  // Output that cannot be written is a failure, not success.
  for (const char* option : {"--help", "-V"}) {
    SCOPED_TRACE(option);
    const int status = std::system((BuiltReader() + " " + option + " >/dev/full 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
  }
}

// The refusals need no terminal either: each gives its own message, never
// "needs an interactive terminal".
TEST(CommandLineE2E, RefusalsNeedNoTerminal) {
  TempDir dir;
  WriteRefusalFixtures(dir);
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    const Ended run = RunWithoutTerminal(dir, c.arguments, {"TERM=" + c.term});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(run.out, "");
  }
  // An issue that passes every check still needs the terminal.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{{}, {"spring.qel"}, {"."}}) {
    const Ended run = RunWithoutTerminal(dir, arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "qel-reader: needs an interactive terminal\n");
  }
}

// Whether `uid` may run `program`: every directory on the way searchable,
// the file executable.
bool CanRun(uid_t uid, const std::filesystem::path& program) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) _exit(2);
    _exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file the user may not read. Root reads every file, so as root the
// reader runs as nobody, from a copy of the binary beside the files: the
// build tree may lie where nobody cannot reach it (a clone under /root, a
// directory of mode 0700).
TEST(CommandLineE2E, AFileThatCannotBeReadIsRefused) {
  TempDir dir;
  const uid_t nobody = ::geteuid() == 0 ? 65534 : 0;
  std::string program = BuiltReader();
  if (nobody != 0) {
    const std::filesystem::path copy = dir.Path() / "qel-reader";
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    program = copy.string();
  }
  dir.Write("locked.qel", IssueNamed("Locked"));
  std::filesystem::create_directory(dir.Path() / "locked");
  dir.Write("locked/NEWS0001.QEL", IssueNamed("Locked"));
  std::filesystem::permissions(dir.Path() / "locked.qel", std::filesystem::perms::none);
  std::filesystem::permissions(dir.Path() / "locked/NEWS0001.QEL", std::filesystem::perms::none);
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  std::filesystem::permissions(dir.Path() / "locked", std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  if (nobody != 0 && !CanRun(nobody, program)) {
    GTEST_SKIP() << "user nobody cannot run " << program << " (a directory on its way is closed to others, "
                 << "or its file system does not allow programs); set TMPDIR to a directory where it can";
  }
  const Ended file = RunWithoutTerminal(dir, {"locked.qel"}, {"TERM=xterm"}, nobody, program);
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "qel-reader: locked.qel: Permission denied\n");
  const Ended folder = RunWithoutTerminal(dir, {"locked"}, {"TERM=xterm"}, nobody, program);
  EXPECT_EQ(folder.status, 1);
  EXPECT_EQ(folder.err, "qel-reader: locked/NEWS0001.QEL: Permission denied\n");
}

}  // namespace
}  // namespace qel::e2e
