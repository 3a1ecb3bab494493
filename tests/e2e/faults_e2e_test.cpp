// Every end of the real qel-reader on a pseudo-terminal leaves the terminal
// as it found it, with the right exit status; a data file that changes
// under the reader, or is very large, ends right or in the error screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "issue_fixture.h"
#include "pty_session.h"
#include "reader_texts.h"
#include "screen_span.h"
#include "termios_match.h"

namespace qel::e2e {
namespace {

using namespace std::chrono_literals;

const std::string Esc = "\x1b", Enter = "\r", Down = "\x1b[B";
using namespace reader_texts;

bool MenuShown(const VtermEmulator& vt) {
  return vt.Row(1).find(MenuTitle) != std::string::npos && vt.Row(25) == std::string(80, ' ');
}

bool PageShown(const VtermEmulator& vt) { return vt.Row(25).find(PagingPrompt) != std::string::npos; }

// Esc at a page break ends the article, a key at its finish prompt goes back
// to the menu, Esc there quits; each waits for the screen before it, so that
// each key lands on the screen it is meant for.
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

void ExpectRestored(const PtySession& s) {
  EXPECT_EQ(TermiosDifferences(s.TermiosNow(), s.termiosBefore()), "");
  EXPECT_TRUE(s.screen().CursorVisible());
  ExpectModesUndone(s.output());
}

bool RawMode(const PtySession& s) {
  const struct termios now = s.TermiosNow();
  return (now.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

const std::string Rule = [] {
  std::string rule;
  for (int i = 0; i < 80; ++i) rule += "─";
  return rule;
}();

// The shell's prompt will start at column 1 of `row`.
void ExpectCursorAt(const VtermEmulator& vt, int row) {
  EXPECT_EQ(vt.CursorRow(), row);
  EXPECT_EQ(vt.CursorColumn(), 1);
}

// Row 25 and a line feed: on a 25-row terminal everything went up a row, so
// the menu's title is gone and its lower rule is on row 23. The new row is
// the shell's, in the terminal's own colours (not in the menu's blue, as a
// terminal that erases in the current colours would have it).
void ExpectBelowTheMenu(const VtermEmulator& vt) {
  ExpectCursorAt(vt, 25);
  EXPECT_EQ(vt.Row(1).find(MenuTitle), std::string::npos);
  EXPECT_EQ(vt.Row(23), Rule);
  EXPECT_EQ(vt.CellAt(24, 1).background, 1);
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(vt.CellAt(25, column).background, -1) << column;
  }
}

// Stops the program from outside and continues it: while it is stopped the
// terminal is as it was before; once continued, raw mode is back and the
// screen, wiped meanwhile, is drawn again.
void StopAndContinue(PtySession& s, const std::function<bool(const VtermEmulator&)>& shown) {
  s.Signal(SIGTSTP);
  ASSERT_TRUE(s.WaitStopped());
  s.Settle(30ms);
  ExpectRestored(s);
  ExpectCursorAt(s.screen(), 25);
  s.Paint("\x1b[0m\x1b[H\x1b[2J$ ");  // the shell that took the terminal
  ASSERT_FALSE(shown(s.screen()));
  s.Signal(SIGCONT);
  EXPECT_TRUE(s.WaitFor(shown));
  EXPECT_TRUE(RawMode(s));
}

// On a terminal that answers the keyboard protocol query the program
// pushes the protocol; Esc then comes as CSI 27 u.
void WaitForKeyboardProtocol(PtySession& s) {
  ASSERT_TRUE(s.WaitFor([&](const VtermEmulator&) { return s.output().find("\x1b[>1u") != std::string::npos; }));
}


// The highest RLIMIT_AS, below what the program uses at its menu, at which
// it runs out of memory after it has taken the terminal: it must then end
// as an internal error. Every limit tried leaves the terminal as it was.
std::uint64_t SearchLimitForAnInternalError(const TempDir& dir) {
  long menuKb = -1;
  {
    PtySession s(dir);
    if (!s.WaitFor(MenuShown)) return 0;
    menuKb = s.MemoryKb("VmSize");
    s.Send(Esc);
    s.WaitExit();
  }
  for (long kb = menuKb; kb > menuKb - 1024; kb -= 4) {  // a page at a time
    PtySession::Options options;
    options.addressSpaceLimit = static_cast<std::uint64_t>(kb) * 1024;
    PtySession s(dir, options);
    if (s.WaitFor(MenuShown, 2s)) s.Send(Esc);
    const int status = s.WaitExit();
    EXPECT_EQ(TermiosDifferences(s.TermiosNow(), s.termiosBefore()), "");
    if (status == 2) return options.addressSpaceLimit;
  }
  return 0;
}

// The search above, made once: the limit depends on the program and the
// issue only.
std::uint64_t LimitForAnInternalError(const TempDir& dir) {
  static const std::uint64_t limit = SearchLimitForAnInternalError(dir);
  return limit;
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
    int cursorRow;               // where the shell's prompt starts; 0: the terminal itself is gone
    bool ownSession = true;
    bool outOfMemory = false;    // run under an address-space limit that memory runs out at
    bool keyboardProtocol = false;
  };
  const auto signal = [](int number) { return [number](PtySession& s) { s.Signal(number); }; };
  const auto send = [](std::string keys) { return [keys](PtySession& s) { s.Send(keys); }; };
  const Case cases[] = {
      {"Esc in the menu", Where::Menu, send(Esc), 0, 1},
      {"Esc at a page break, a key, Esc in the menu", Where::PageBreak, LeaveThroughTheMenu, 0, 1},
      {"the error screen", Where::Menu, send(Down + Down + Enter), 1, 13},
      {"SIGTERM at a page break", Where::PageBreak, signal(SIGTERM), 128 + SIGTERM, 25},
      {"SIGHUP in the menu", Where::Menu, signal(SIGHUP), 128 + SIGHUP, 25},
      {"SIGINT at a page break", Where::PageBreak, signal(SIGINT), 128 + SIGINT, 25},
      {"SIGQUIT in the menu", Where::Menu, signal(SIGQUIT), 128 + SIGQUIT, 25},
      {"the terminal hangs up", Where::PageBreak, [](PtySession& s) { s.HangUp(); }, 128 + SIGHUP, 0},
      {"Ctrl-C, Ctrl-Z and Ctrl-\\ typed are keys, then Esc", Where::Menu, send("\x03\x1a\x1c" + Esc), 0, 1},
      {"SIGTSTP then SIGCONT in the menu", Where::Menu,
       [](PtySession& s) {
         StopAndContinue(s, MenuShown);
         s.Send(Esc);
       },
       0, 1, false},
      {"SIGTSTP then SIGCONT at a page break", Where::PageBreak,
       [](PtySession& s) {
         StopAndContinue(s, [](const VtermEmulator& vt) { return PageShown(vt) && vt.Row(4).find("Line 2") == 0; });
         LeaveThroughTheMenu(s);
       },
       0, 1, false},
      {"Esc with the keyboard protocol", Where::Start,
       [](PtySession& s) {
         WaitForKeyboardProtocol(s);
         ASSERT_TRUE(s.WaitFor(MenuShown));
         s.Send("\x1b[27u");
       },
       0, 1, true, false, true},
      {"SIGTERM with the keyboard protocol", Where::Start,
       [](PtySession& s) {
         WaitForKeyboardProtocol(s);
         s.Signal(SIGTERM);
       },
       128 + SIGTERM, 25, true, false, true},
      // A real road to an internal error: std::bad_alloc once the terminal
      // is taken. The sanitizers' shadow memory cannot live under the limit.
      {"memory runs out", Where::Start, [](PtySession&) {}, 2, 25, true, true},
  };
  TempDir dir;
  dir.Write("NEWS0001.QEL", IssueFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession::Options options;
    options.ownSession = c.ownSession;
    options.keyboardProtocol = c.keyboardProtocol;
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
    if (c.cursorRow != 0) {
      ExpectRestored(s);
      ExpectCursorAt(s.screen(), c.cursorRow);
    }
    if (c.status == 1) {
      EXPECT_TRUE(ErrorShown(s.screen()));
    }
    if (c.outOfMemory) {
      EXPECT_EQ(s.errors().rfind("qel-reader: internal error: ", 0), 0u) << s.errors();
    }
  }
}

// The ends that can come before the terminal has answered the query the
// program sends at start, each on a terminal that answers one round trip
// after it reads the query: 0, 30 or 300 ms, or never. An answer that
// arrived after the program had given the terminal back would be echoed on
// the screen and read by the shell as the start of its next command line:
// no byte may wait in the terminal's input once the program has ended, and
// nothing may be echoed after its last byte. The cursor is left where the
// shell's prompt starts on a line of its own.
TEST(TerminalEndsE2E, TheTerminalsAnswerNeverOutlivesTheProgram) {
  struct Case {
    const char* name;
    std::function<void(PtySession&)> act;  // from the start
    int status;
    std::function<void(const VtermEmulator&)> expectScreen;
    bool issue = true;  // the directory holds the issue
    int rows = 25, columns = 80;
    bool outOfMemory = false;
  };
  const auto inTheMenu = [](std::function<void(PtySession&)> act) {
    return [act](PtySession& s) {
      ASSERT_TRUE(s.WaitFor(MenuShown));
      act(s);
    };
  };
  const auto signal = [&](int number) { return inTheMenu([number](PtySession& s) { s.Signal(number); }); };
  const auto below = [](const VtermEmulator& vt) { ExpectBelowTheMenu(vt); };
  const std::string notice = "this one is 70x20.";
  const Case cases[] = {
      {"Esc in the menu", inTheMenu([](PtySession& s) { s.Send(Esc); }), 0,
       [](const VtermEmulator& vt) { ExpectCursorAt(vt, 1); }},
      {"the error screen at start", [](PtySession&) {}, 1,
       [](const VtermEmulator& vt) {
         EXPECT_TRUE(ErrorShown(vt));
         ExpectCursorAt(vt, 13);
       },
       false},
      {"SIGTERM", signal(SIGTERM), 128 + SIGTERM, below},
      {"SIGINT", signal(SIGINT), 128 + SIGINT, below},
      {"SIGQUIT", signal(SIGQUIT), 128 + SIGQUIT, below},
      {"SIGUSR1", signal(SIGUSR1), 128 + SIGUSR1, below},
      {"an internal error: memory runs out", [](PtySession&) {}, 2,
       [](const VtermEmulator& vt) { ExpectCursorAt(vt, 25); }, true, 25, 80, true},
      {"Esc under the too-small notice",
       [&](PtySession& s) {
         ASSERT_TRUE(s.WaitForText(2, notice));
         s.Send(Esc);
       },
       0,
       [&](const VtermEmulator& vt) {
         EXPECT_EQ(vt.Row(2).find(notice), 0u);
         ExpectCursorAt(vt, 3);
       },
       true, 20, 70},
  };
  const std::optional<std::chrono::milliseconds> roundTrips[] = {0ms, 30ms, 300ms, std::nullopt};
  TempDir withIssue, empty;
  withIssue.Write("NEWS0001.QEL", IssueFile());
  for (const auto& roundTrip : roundTrips) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", answer " +
                   (roundTrip ? std::to_string(roundTrip->count()) + " ms" : std::string("never")));
      PtySession::Options options;
      options.answerAfter = roundTrip;
      options.rows = c.rows;
      options.columns = c.columns;
      if (c.outOfMemory) {
        if (UnderAddressSanitizer()) continue;
        options.addressSpaceLimit = LimitForAnInternalError(withIssue);
        ASSERT_NE(options.addressSpaceLimit, 0u) << "no limit gave an internal error";
      }
      PtySession s(c.issue ? withIssue : empty, options);
      c.act(s);
      EXPECT_EQ(s.WaitExit(), c.status) << s.errors();
      ExpectRestored(s);
      c.expectScreen(s.screen());
      s.Linger();
      EXPECT_EQ(s.InputQueued(), 0);
      EXPECT_EQ(s.OutputAfterExit(), "");
      EXPECT_EQ(s.output().find("^["), std::string::npos) << "echoed";
    }
  }
}

// A screen full of earlier output, `rows` lines of it, the cursor at the
// end of the last.
std::string EarlierOutput(int rows) {
  std::string text = "\x1b[H";
  for (int row = 1; row <= rows; ++row) {
    char line[80];
    std::snprintf(line, sizeof line, "output line %02d: the quick brown fox jumps over the lazy dog", row);
    text += line;
    if (row < rows) text += "\r\n";
  }
  return text;
}

bool HoldsEarlierOutput(const VtermEmulator& vt, int row) {
  char head[24];
  std::snprintf(head, sizeof head, "output line %02d", row);
  return vt.Row(row).rfind(head, 0) == 0;
}

// From `row` to the bottom every cell is blank in the terminal's own
// colours: the shell's prompt and what it writes next land on clean rows.
void ExpectCleanFrom(const VtermEmulator& vt, int row) {
  for (int r = row; r <= vt.Rows(); ++r) {
    EXPECT_EQ(vt.Row(r), std::string(static_cast<std::size_t>(vt.Columns()), ' ')) << "row " << r;
    for (int column = 1; column <= vt.Columns(); column += 13) {
      EXPECT_EQ(vt.CellAt(r, column).background, -1) << "row " << r << " column " << column;
    }
  }
}

// The reader starts on a screen full of earlier output. Wherever an end
// puts the shell's prompt, from there on the screen is erased; what the
// reader drew above it, and the earlier output it did not draw over, stay.
// On a terminal taller than 25 rows the rows below the reader's are
// erased too.
TEST(TerminalEndsE2E, TheShellsPromptStartsOnCleanRows) {
  struct Case {
    const char* name;
    int rows;
    bool issue;
    std::function<void(PtySession&)> act;  // from the menu, when there is an issue
    int status;
    int promptRow;
    bool ownSession = true;
  };
  const Case cases[] = {
      {"the error screen at start", 25, false, [](PtySession&) {}, 1, 13},
      {"the error screen at start, 30 rows", 30, false, [](PtySession&) {}, 1, 13},
      {"SIGTERM in the menu, 30 rows", 30, true, [](PtySession& s) { s.Signal(SIGTERM); }, 128 + SIGTERM, 26},
      {"SIGHUP at a page break, 30 rows", 30, true,
       [](PtySession& s) {
         s.Send(Enter);
         ASSERT_TRUE(s.WaitFor(PageShown));
         s.Signal(SIGHUP);
       },
       128 + SIGHUP, 26},
      {"a stop, then SIGTERM, 30 rows", 30, true,
       [](PtySession& s) {
         s.Signal(SIGTSTP);
         ASSERT_TRUE(s.WaitStopped());
         s.Settle(30ms);
         ExpectCursorAt(s.screen(), 26);
         ExpectCleanFrom(s.screen(), 26);
         s.Signal(SIGTERM);
         s.Signal(SIGCONT);
       },
       128 + SIGTERM, 26, false},
  };
  TempDir withIssue, empty;
  withIssue.Write("NEWS0001.QEL", IssueFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession::Options options;
    options.rows = c.rows;
    options.before = EarlierOutput(c.rows);
    options.ownSession = c.ownSession;
    PtySession s(c.issue ? withIssue : empty, options);
    if (c.issue) {
      ASSERT_TRUE(s.WaitFor(MenuShown));
    }
    c.act(s);
    EXPECT_EQ(s.WaitExit(), c.status);
    s.Settle(30ms);
    const VtermEmulator& vt = s.screen();
    ExpectCursorAt(vt, c.promptRow);
    ExpectCleanFrom(vt, c.promptRow);
    if (c.issue) {
      EXPECT_EQ(vt.Row(24), Rule);  // nothing scrolled: the reader's rows stay
    } else {
      EXPECT_TRUE(ErrorShown(vt));
      for (int row = 1; row <= 9; ++row) EXPECT_TRUE(HoldsEarlierOutput(vt, row)) << "row " << row;
      EXPECT_EQ(vt.Row(10).substr(0, 19), "output line 10: the");
    }
  }
}

// Esc in the menu on a terminal larger than 80x25 that showed text on every
// cell before the reader started: the reader's 80x25 is cleared light grey
// on black, everything outside it is erased in the terminal's own colours,
// and the shell's prompt starts at the top left.
TEST(TerminalEndsE2E, EscLeavesNothingFromBeforeOnALargerTerminal) {
  struct Size {
    int rows, columns;
  };
  TempDir dir;
  dir.Write("NEWS0001.QEL", IssueFile());
  for (const Size size : {Size{25, 80}, Size{30, 80}, Size{25, 100}, Size{30, 100}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    PtySession::Options options;
    options.rows = size.rows;
    options.columns = size.columns;
    options.before = "\x1b[H";
    for (int row = 1; row <= size.rows; ++row) {
      options.before += std::string(static_cast<std::size_t>(size.columns), static_cast<char>('a' + row % 26));
      if (row < size.rows) options.before += "\r\n";
    }
    PtySession s(dir, options);
    ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) {
      return vt.Row(1).find(MenuTitle) != std::string::npos && vt.Row(25).substr(0, 80) == std::string(80, ' ');
    }));
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
    s.Settle(30ms);
    const VtermEmulator& vt = s.screen();
    ExpectCursorAt(vt, 1);
    for (int r = 1; r <= size.rows; ++r) {
      EXPECT_EQ(vt.Row(r), std::string(static_cast<std::size_t>(size.columns), ' ')) << "row " << r;
      for (int c = 1; c <= size.columns; ++c) {
        const bool readers = r <= 25 && c <= 80;
        EXPECT_EQ(vt.CellAt(r, c).background, readers ? 0 : -1) << "row " << r << " column " << c;
        EXPECT_EQ(vt.CellAt(r, c).foreground, readers ? 7 : -1) << "row " << r << " column " << c;
      }
    }
  }
}

// Keys typed while the reader ends are not the shell's: whatever waits in
// the terminal's input when the reader gives the terminal back is dropped,
// or the shell would run it. The keys are a command line longer than one
// read of the reader's, written after the ending key in the same write, or
// typed while the reader is stopped.
TEST(TerminalEndsE2E, KeysTypedAsTheReaderEndsAreNotLeftForTheShell) {
  std::string typed;
  while (typed.size() < 1000) typed += "rm -rf x; ";
  typed += "\r";
  // Stopped by SIGSTOP, which it cannot see: its terminal stays raw, and
  // what is typed meanwhile waits there, unread.
  const auto typedWhileStopped = [typed](int ending) {
    return [typed, ending](PtySession& s) {
      s.Signal(SIGSTOP);
      ASSERT_TRUE(s.WaitStopped());
      s.Send(typed);
      s.Signal(ending);
      s.Signal(SIGCONT);
    };
  };
  struct Case {
    const char* name;
    std::function<void(PtySession&)> act;  // in the menu
    int status;
    bool ownSession = true;
  };
  const Case cases[] = {
      // Esc twice: the first is Esc at once, whatever follows.
      {"Esc, then the keys", [&](PtySession& s) { s.Send(Esc + Esc + typed); }, 0},
      {"the error screen, then the keys", [&](PtySession& s) { s.Send(Down + Down + Enter + typed); }, 1},
      {"SIGTERM, the keys typed while stopped", typedWhileStopped(SIGTERM), 128 + SIGTERM},
      {"SIGHUP, the keys typed while stopped", typedWhileStopped(SIGHUP), 128 + SIGHUP},
      {"SIGINT, the keys typed while stopped", typedWhileStopped(SIGINT), 128 + SIGINT},
      // The terminal given back at the stop, the keys typed into it then.
      {"SIGTSTP, the keys typed, then SIGTERM and SIGCONT",
       [&](PtySession& s) {
         s.Signal(SIGTSTP);
         ASSERT_TRUE(s.WaitStopped());
         s.Send(typed);
         s.Signal(SIGTERM);
         s.Signal(SIGCONT);
       },
       128 + SIGTERM, false},
      // A stop signal sent while stopped is dropped at the continue: the
      // keys here are so many that the terminal still holds some of them
      // when the stop comes.
      {"a stop and a resume, the keys typed before the stop",
       [&](PtySession& s) {
         std::string many;  // no Enter: the reader stays in the menu
         while (many.size() < 64 * 1024) many += "rm -rf x; ";
         s.Send(many);
         s.Signal(SIGTSTP);
         ASSERT_TRUE(s.WaitStopped());
         s.Settle(30ms);
         EXPECT_EQ(s.InputQueued(), 0) << "while stopped";
         s.Signal(SIGCONT);
         ASSERT_TRUE(s.WaitFor(MenuShown));
         s.Send(Esc);
       },
       0, false},
  };
  TempDir dir;
  dir.Write("NEWS0001.QEL", IssueFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtySession::Options options;
    options.ownSession = c.ownSession;
    PtySession s(dir, options);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    // The terminal's answer to the reader's query read first: the reader,
    // waiting for it, would otherwise read all the keys before it ends.
    s.Settle();
    ASSERT_TRUE(s.WaitFor([&](const VtermEmulator&) { return s.InputQueued() == 0; }));
    c.act(s);
    EXPECT_EQ(s.WaitExit(), c.status);
    s.Linger();
    EXPECT_EQ(s.InputQueued(), 0);
    ExpectRestored(s);
  }
  // An internal error right after the start, with the keys typed at once.
  if (!UnderAddressSanitizer()) {
    SCOPED_TRACE("an internal error");
    PtySession::Options options;
    options.addressSpaceLimit = LimitForAnInternalError(dir);
    ASSERT_NE(options.addressSpaceLimit, 0u) << "no limit gave an internal error";
    PtySession s(dir, options);
    s.Send(typed);
    EXPECT_EQ(s.WaitExit(), 2);
    s.Linger();
    EXPECT_EQ(s.InputQueued(), 0);
  }
}

// Stopped by SIGSTOP, which it cannot see, the reader may find on its
// continue that whoever had the terminal meanwhile changed it: here its
// input made blocking again. It sets its modes again, keys act, and Esc
// ends it at once.
TEST(TerminalEndsE2E, AResumeAfterAnOutsideStopSetsTheInputFlagsAgain) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", IssueFile());
  PtySession s(dir);
  ASSERT_TRUE(s.WaitFor(MenuShown));
  const int fd = s.terminalFd();
  ASSERT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ASSERT_NE(s.screen().CellAt(14, 38).background, 4);  // the second title, not yet highlighted
  s.Signal(SIGSTOP);
  ASSERT_TRUE(s.WaitStopped());
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  s.Signal(SIGCONT);
  EXPECT_TRUE(s.WaitFor([&](const VtermEmulator&) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }, 2s));
  s.Send(Down);
  EXPECT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.CellAt(14, 38).background == 4; }));
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(2s), 0);
  ExpectRestored(s);
}

// A terminal that stops reading (a stopped terminal, a link gone quiet)
// blocks the reader's writes, and where its output is an open of its own,
// apart from its non-blocking input, the writes block. TERM must still end
// the reader: the blocked write gives way, and nothing after it waits on
// the output again.
TEST(TerminalEndsE2E, TermEndsTheReaderWhileItsOutputIsBlocked) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"Long", NumberedLines(20000)}}));
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    PtySession::Options options;
    options.separateOutput = true;
    PtySession s(dir, options);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Send(Enter);
    ASSERT_TRUE(s.WaitFor(PageShown));
    // Hundreds of pages, a frame each, far more than the terminal holds,
    // never read.
    for (int page = 0; page < 300; ++page) {
      s.Send(" ");
      std::this_thread::sleep_for(1ms);
    }
    s.Signal(signal);
    EXPECT_EQ(s.WaitExitUnread(3s), 128 + signal);
  }
}

// A stop from outside gives the terminal to the shell as an end does: an
// answer still on its way must not reach the shell while the program is
// stopped.
TEST(TerminalEndsE2E, AStopRightAfterTheStartLeavesNoAnswerForTheShell) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", IssueFile());
  for (const auto roundTrip : {30ms, 300ms}) {
    SCOPED_TRACE(std::to_string(roundTrip.count()) + " ms");
    PtySession::Options options;
    options.answerAfter = roundTrip;
    options.ownSession = false;
    PtySession s(dir, options);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Signal(SIGTSTP);
    ASSERT_TRUE(s.WaitStopped());
    s.Linger();
    ExpectRestored(s);
    ExpectCursorAt(s.screen(), 25);
    EXPECT_EQ(s.InputQueued(), 0);
    EXPECT_EQ(s.output().find("^["), std::string::npos) << "echoed";
    s.Signal(SIGCONT);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// Every signal whose default action would end the program, sent from
// outside: the terminal is restored, the shell's prompt goes below the
// screen and the status is 128 + the signal. Left out: the crash signals
// (an emergency restore, then the signal again: the terminal layer's tests),
// the two that cannot be caught, those that stop, continue or are ignored
// by default, and the two the C library keeps for itself.
TEST(TerminalEndsE2E, EverySignalThatWouldEndTheProgramRestoresTheTerminalFirst) {
  const std::set<int> notEnding = {SIGKILL, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGCHLD,
                                   SIGURG,  SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  TempDir dir;
  dir.Write("NEWS0001.QEL", IssueFile());
  int sent = 0;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (notEnding.count(signal) != 0 || (signal > SIGSYS && signal < SIGRTMIN)) continue;
    SCOPED_TRACE(std::string("signal ") + std::to_string(signal) + " " + (sigabbrev_np(signal) ? sigabbrev_np(signal) : "RT"));
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Signal(signal);
    EXPECT_EQ(s.WaitExit(), 128 + signal);
    ExpectRestored(s);
    ExpectBelowTheMenu(s.screen());
    ++sent;
  }
  EXPECT_EQ(sent, 17 + SIGRTMAX - SIGRTMIN + 1);
}

// Lines "Line NNNNNNN" padded with letters to `width` characters.
std::vector<std::string> PaddedLines(int count, std::size_t width) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) {
    char head[24];
    std::snprintf(head, sizeof head, "Line %07d ", n);
    std::string line = head;
    line.resize(width, static_cast<char>('a' + n % 26));
    lines.push_back(std::move(line));
  }
  return lines;
}

// Page p of an article shows on row 3 (row 2 on page 1) its first line.
std::string FirstLineOfPage(int page) {
  char head[24];
  std::snprintf(head, sizeof head, "Line %07d", page == 1 ? 1 : (page - 1) * 21 + 1);
  return head;
}

bool ShowsPage(const VtermEmulator& vt, int page) {
  return PageShown(vt) && vt.Row(page == 1 ? 2 : 3).rfind(FirstLineOfPage(page), 0) == 0;
}

// The article, 3000 lines of 60 characters, is far longer than the reader's
// buffer, so what it reads after the change comes from the changed file.
TEST(DataFileFaultsE2E, TheFileShrinksOrVanishesWhileAnArticleIsShown) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& file)> change;
    int lastGoodPage;   // the last page that can still be shown after the change
    bool articleEnds;   // the article still pages to its end
    bool readsAgain = false;  // and it can be read again from the menu
  };
  const std::vector<std::string> lines = PaddedLines(3000, 60);
  // The long article last: positions have five digits.
  const std::string file = BuildIssue({{"Short", NumberedLines(3)}, {"Long", lines}});
  const Case cases[] = {
      {"cut after line 1995, the end of page 95",
       [](const std::string& path, const std::string& f) {
         std::filesystem::resize_file(path, f.find("Line 0001996"));
       },
       95, false},
      {"cut in the middle of line 2000",
       [](const std::string& path, const std::string& f) {
         std::filesystem::resize_file(path, f.find("Line 0002000") + 20);
       },
       95, false},
      {"emptied", [](const std::string& path, const std::string&) { std::filesystem::resize_file(path, 0); }, 1,
       false},
      {"removed: the open file keeps its bytes, for this article and the next",
       [](const std::string& path, const std::string&) { std::filesystem::remove(path); }, 143, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("NEWS0001.QEL", file);
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Send(Down + Enter);
    ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return ShowsPage(vt, 1); }));
    c.change(dir.Path().string() + "/NEWS0001.QEL", file);
    if (c.lastGoodPage > 1) {
      s.Send(std::string(static_cast<std::size_t>(c.lastGoodPage - 1), ' '));
      if (c.articleEnds) {
        EXPECT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25).find(FinishPrompt) != std::string::npos; }));
        EXPECT_EQ(s.screen().Row(3).rfind("Line 0002983", 0), 0u);
        EXPECT_EQ(s.screen().Row(20).rfind("Line 0003000", 0), 0u);
        s.Send(" ");
        ASSERT_TRUE(s.WaitFor(MenuShown));
        s.Send(Enter);
        if (c.readsAgain) {
          EXPECT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return ShowsPage(vt, 1); }));
          LeaveThroughTheMenu(s);
          EXPECT_EQ(s.WaitExit(), 0);
          continue;
        }
      } else {
        EXPECT_TRUE(s.WaitFor([&](const VtermEmulator& vt) { return ShowsPage(vt, c.lastGoodPage); }));
        EXPECT_EQ(s.screen().Row(23).rfind(FirstLineOfPage(c.lastGoodPage + 1), 0), std::string::npos);
        s.Send(" ");
      }
    } else {
      s.Send(std::string(60, ' '));
    }
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_TRUE(ErrorShown(s.screen()));
    ExpectRestored(s);
  }
}

// An issue replaced under its name while the reader shows its menu: the
// symbolic link swapped, as the SSH set-up does, or a new file renamed over
// it, as qel-press build -o does. The reader goes on with the issue it
// opened: the article is the old one, whole, from its first line.
TEST(DataFileFaultsE2E, AnIssueReplacedWhileTheMenuShowsIsNotTheOneRead) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool symlink;  // NEWS0001.QEL is a symbolic link to old.qel
    std::function<void(const fs::path& dir)> replace;
  };
  const Case cases[] = {
      {"the symbolic link swapped", true,
       [](const fs::path& dir) {
         fs::create_symlink("new.qel", dir / "swap");
         fs::rename(dir / "swap", dir / "NEWS0001.QEL");
       }},
      {"a new file renamed over it", false,
       [](const fs::path& dir) { fs::rename(dir / "new.qel", dir / "NEWS0001.QEL"); }},
  };
  const std::string oldIssue = BuildIssue(
      {{"One", NumberedLines(3, "old one ")}, {"Two", NumberedLines(3, "old two ")},
       {"Three", NumberedLines(30, "old three ")}});
  const std::string newIssue = BuildIssue({{"A much longer first title", NumberedLines(40, "new first article ")},
                                           {"B", NumberedLines(40, "new second article ")},
                                           {"C", NumberedLines(40, "new third article ")}});
  const auto shows = [](int row, const std::string& text) {
    return [row, text](const VtermEmulator& vt) {
      const std::string shown = vt.Row(row);
      return shown.rfind(text, 0) == 0 && !std::isdigit(static_cast<unsigned char>(shown[text.size()]));
    };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("old.qel", oldIssue);
    dir.Write("new.qel", newIssue);
    if (c.symlink) {
      fs::create_symlink("old.qel", dir.Path() / "NEWS0001.QEL");
    } else {
      fs::rename(dir.Path() / "old.qel", dir.Path() / "NEWS0001.QEL");
    }
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    c.replace(dir.Path());
    s.Send(Down + Down + Enter);
    ASSERT_TRUE(s.WaitFor(PageShown));
    EXPECT_TRUE(s.WaitFor(shows(2, "old three 1"))) << s.screen().Text();
    s.Settle();
    for (int line = 2; line <= 21; ++line) EXPECT_TRUE(shows(line + 2, "old three " + std::to_string(line))(s.screen()));
    s.Send(" ");
    EXPECT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25).find(FinishPrompt) != std::string::npos; }));
    s.Settle();
    for (int line = 22; line <= 30; ++line) EXPECT_TRUE(shows(line - 19, "old three " + std::to_string(line))(s.screen()));
    s.Send(" ");
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

// 100 MB: an article of a million lines of 98 characters. Keys typed ahead
// page through all of it; the memory the program holds at its peak does not
// grow from the first page to the last.
TEST(DataFileFaultsE2E, AMillionLineArticlePagesInConstantMemory) {
  constexpr int Lines = 1'000'000;
  constexpr int FullPages = Lines / 21;
  std::string article;
  article.reserve(static_cast<std::size_t>(Lines) * 100);
  for (const std::string& line : PaddedLines(Lines, 98)) article += line + "\r\n";
  article += "###\r\n";
  const std::string index = "Huge 00015\r\n\r\n";
  TempDir dir;
  dir.Write("NEWS0001.QEL", index + article);
  article.clear();
  article.shrink_to_fit();

  PtySession::Options options;
  // Freed memory is reused at once, as without the sanitizers.
  options.env.push_back("ASAN_OPTIONS=quarantine_size_mb=0");
  PtySession s(dir, options);
  ASSERT_TRUE(s.WaitFor(MenuShown));
  s.Send(Enter);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return ShowsPage(vt, 1); }));
  // Keys in batches of the same size, each typed once the last is used up,
  // so that what the program holds for keys typed ahead is the same
  // throughout. The first tenth settles the allocator; the rest must not
  // need more.
  constexpr int Batch = 1000;
  const auto pageThrough = [&](int from, int to) {
    for (int page = from; page < to; page += Batch) {
      const int keys = std::min(Batch, to - page);
      s.Send(std::string(static_cast<std::size_t>(keys), ' '));
      const int shown = page + keys;
      ASSERT_TRUE(s.WaitFor([&](const VtermEmulator& vt) {
        return shown <= FullPages ? ShowsPage(vt, shown) : vt.Row(25).find(FinishPrompt) != std::string::npos;
      }, 60s)) << "page " << shown;
    }
  };
  constexpr int Settled = FullPages / 10 / Batch * Batch + 1;
  pageThrough(1, Settled);
  const long settledKb = s.MemoryKb("VmHWM");
  pageThrough(Settled, FullPages + 1);
  EXPECT_EQ(s.screen().Row(3).rfind("Line 1000000", 0), 0u);
  EXPECT_EQ(s.screen().Row(5), std::string(80, ' '));  // row 4 holds the wrapped end of the line
  const long lastPageKb = s.MemoryKb("VmHWM");
  ASSERT_GT(settledKb, 0);
  EXPECT_LT(lastPageKb - settledKb, 256) << settledKb << " kB after a tenth of the pages, " << lastPageKb
                                         << " at the last";
  s.Send(" ");
  ASSERT_TRUE(s.WaitFor(MenuShown));
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
}  // namespace qel::e2e
