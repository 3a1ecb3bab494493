// Every end of the real qel-reader on a pseudo-terminal leaves the terminal
// as it found it, with the right exit status; a data file that changes
// under the reader, or is very large, ends right or in the error screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "issue_fixture.h"
#include "pty_session.h"
#include "screen_span.h"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;

const std::string Esc = "\x1b", Enter = "\r", Down = "\x1b[B";
const std::string MenuTitle = "Q.E.L. Newsletter #1 -- 6/15/91";
const std::string PagingPrompt = "ESC to abort, Any key for Next Screen";
const std::string FinishPrompt = "File Finished -- Hit Any Key";
const std::string ErrorText = "Data File Not Found or Damaged";

bool MenuShown(const VtermEmulator& vt) {
  return vt.Row(1).find(MenuTitle) != std::string::npos && vt.Row(25) == std::string(80, ' ');
}

bool PageShown(const VtermEmulator& vt) { return vt.Row(25).find(PagingPrompt) != std::string::npos; }

// Esc at a page break ends the article, a key at its finish prompt goes back
// to the menu, Esc there quits; each waits for the screen before it, since
// Esc and a key at once would be Alt with that key.
void LeaveThroughTheMenu(PtySession& s) {
  s.Send(Esc);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25).find(FinishPrompt) != std::string::npos; }));
  s.Send(" ");
  ASSERT_TRUE(s.WaitFor(MenuShown));
  s.Send(Esc);
}

bool ErrorShown(const VtermEmulator& vt) { return Span(vt, 11, 25, 30) == ErrorText; }

// Each mode the program turned on was turned off after it was last turned
// on: cursor shown, autowrap on, keyboard protocol popped.
void ExpectModesUndone(const std::string& output) {
  const std::pair<std::string, std::string> modes[] = {
      {"\x1b[?25l", "\x1b[?25h"}, {"\x1b[?7l", "\x1b[?7h"}, {"\x1b[>1u", "\x1b[<u"}};
  for (const auto& [on, off] : modes) {
    const std::size_t lastOn = output.rfind(on);
    if (lastOn == std::string::npos) continue;
    const std::size_t lastOff = output.rfind(off);
    EXPECT_TRUE(lastOff != std::string::npos && lastOff > lastOn) << "no undo after the last " << on.substr(1);
  }
}

void ExpectTermiosEqual(const struct termios& now, const struct termios& before) {
  EXPECT_EQ(now.c_iflag, before.c_iflag);
  EXPECT_EQ(now.c_oflag, before.c_oflag);
  EXPECT_EQ(now.c_cflag, before.c_cflag);
  EXPECT_EQ(now.c_lflag, before.c_lflag);
  EXPECT_EQ(0, std::memcmp(now.c_cc, before.c_cc, sizeof now.c_cc));
}

void ExpectRestored(const PtySession& s) {
  ExpectTermiosEqual(s.TermiosNow(), s.termiosBefore());
  EXPECT_TRUE(s.screen().CursorVisible());
  ExpectModesUndone(s.output());
}

bool RawMode(const PtySession& s) {
  const struct termios now = s.TermiosNow();
  return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

// Stops the program from outside and continues it: while it is stopped the
// terminal is as it was before; once continued, raw mode is back and the
// screen, wiped meanwhile, is drawn again.
void StopAndContinue(PtySession& s, const std::function<bool(const VtermEmulator&)>& shown) {
  s.Signal(SIGTSTP);
  ASSERT_TRUE(s.WaitStopped());
  s.Settle(30ms);
  ExpectRestored(s);
  s.Paint("\x1b[0m\x1b[H\x1b[2J$ ");  // the shell that took the terminal
  ASSERT_FALSE(shown(s.screen()));
  s.Signal(SIGCONT);
  EXPECT_TRUE(s.WaitFor(shown));
  EXPECT_TRUE(RawMode(s));
}

// A terminal that answers the keyboard protocol query, so the program
// pushes the protocol; Esc then comes as CSI 27 u.
void AnswerKeyboardQuery(PtySession& s) {
  ASSERT_TRUE(s.WaitFor([&](const VtermEmulator&) { return s.output().find("\x1b[?u") != std::string::npos; }));
  s.Send("\x1b[?0u\x1b[?62;22c");
  ASSERT_TRUE(s.WaitFor([&](const VtermEmulator&) { return s.output().find("\x1b[>1u") != std::string::npos; }));
}

// The highest RLIMIT_AS, below what the program uses at its menu, at which
// it runs out of memory after it has taken the terminal: it must then end
// as an internal error. Every limit tried leaves the terminal as it was.
std::uint64_t LimitForAnInternalError(const Workdir& dir) {
  long menuKb = -1;
  {
    PtySession s(dir);
    if (!s.WaitFor(MenuShown)) return 0;
    menuKb = s.MemoryKb("VmSize");
    s.Send(Esc);
    s.WaitExit();
  }
  for (long kb = menuKb; kb > menuKb - 1024; kb -= 8) {
    PtySession::Options options;
    options.addressSpaceLimit = static_cast<std::uint64_t>(kb) * 1024;
    PtySession s(dir, options);
    if (s.WaitFor(MenuShown, 2s)) s.Send(Esc);
    const int status = s.WaitExit();
    ExpectTermiosEqual(s.TermiosNow(), s.termiosBefore());
    if (status == 2) return options.addressSpaceLimit;
  }
  return 0;
}

// Two articles, and a third entry whose article lies past the end of the file.
std::string IssueFile() {
  std::string file = BuildIssue(
      {{"Thirty lines", NumberedLines(30)}, {"Three lines", NumberedLines(3)}, {"Far away", {"gone"}}});
  file.replace(file.find("Far away ") + 9, 5, "99999");
  return file;
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

TEST(TerminalEndsE2E, EveryEndRestoresTheTerminalWithTheRightStatus) {
  enum class Where { Start, Menu, PageBreak };
  struct Case {
    const char* name;
    Where where;
    std::function<void(PtySession&)> act;
    int status;
    bool restoreVisible = true;  // false when the terminal itself is gone
    bool ownSession = true;
    bool outOfMemory = false;    // run under an address-space limit that memory runs out at
  };
  const auto signal = [](int number) { return [number](PtySession& s) { s.Signal(number); }; };
  const auto send = [](std::string keys) { return [keys](PtySession& s) { s.Send(keys); }; };
  const Case cases[] = {
      {"Esc in the menu", Where::Menu, send(Esc), 0},
      {"Esc at a page break, a key, Esc in the menu", Where::PageBreak, LeaveThroughTheMenu, 0},
      {"the error screen", Where::Menu, send(Down + Down + Enter), 1},
      {"SIGTERM at a page break", Where::PageBreak, signal(SIGTERM), 128 + SIGTERM},
      {"SIGHUP in the menu", Where::Menu, signal(SIGHUP), 128 + SIGHUP},
      {"SIGINT at a page break", Where::PageBreak, signal(SIGINT), 128 + SIGINT},
      {"SIGQUIT in the menu", Where::Menu, signal(SIGQUIT), 128 + SIGQUIT},
      {"the terminal hangs up", Where::PageBreak, [](PtySession& s) { s.HangUp(); }, 128 + SIGHUP, false},
      {"Ctrl-C, Ctrl-Z and Ctrl-\\ typed are keys, then Esc", Where::Menu, send("\x03\x1a\x1c" + Esc), 0},
      {"SIGTSTP then SIGCONT in the menu", Where::Menu,
       [](PtySession& s) {
         StopAndContinue(s, MenuShown);
         s.Send(Esc);
       },
       0, true, false},
      {"SIGTSTP then SIGCONT at a page break", Where::PageBreak,
       [](PtySession& s) {
         StopAndContinue(s, [](const VtermEmulator& vt) { return PageShown(vt) && vt.Row(4).find("Line 2") == 0; });
         LeaveThroughTheMenu(s);
       },
       0, true, false},
      {"Esc with the keyboard protocol", Where::Start,
       [](PtySession& s) {
         AnswerKeyboardQuery(s);
         ASSERT_TRUE(s.WaitFor(MenuShown));
         s.Send("\x1b[27u");
       },
       0},
      {"SIGTERM with the keyboard protocol", Where::Start,
       [](PtySession& s) {
         AnswerKeyboardQuery(s);
         s.Signal(SIGTERM);
       },
       128 + SIGTERM},
      // A real road to an internal error: std::bad_alloc once the terminal
      // is taken. The sanitizers' shadow memory cannot live under the limit.
      {"memory runs out", Where::Start, [](PtySession&) {}, 2, true, true, true},
  };
  Workdir dir;
  dir.Put("NEWS0001.QEL", IssueFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession::Options options;
    options.ownSession = c.ownSession;
    if (c.outOfMemory) {
      if (UnderAddressSanitizer()) continue;
      options.addressSpaceLimit = LimitForAnInternalError(dir);
      ASSERT_NE(options.addressSpaceLimit, 0u) << "no limit gave an internal error";
    }
    PtySession s(dir, options);
    if (c.where != Where::Start) {
      ASSERT_TRUE(s.WaitFor(MenuShown));
    }
    if (c.where == Where::PageBreak) {
      s.Send(Enter);
      ASSERT_TRUE(s.WaitFor(PageShown));
    }
    c.act(s);
    EXPECT_EQ(s.WaitExit(), c.status);
    if (c.restoreVisible) ExpectRestored(s);
    if (c.status == 1) {
      EXPECT_TRUE(ErrorShown(s.screen()));
    }
    if (c.outOfMemory) {
      EXPECT_EQ(s.errors().rfind("qel-reader: internal error: ", 0), 0u) << s.errors();
    }
  }
}

}  // namespace
}  // namespace qel::e2e
