// Every end of the real qel-reader on a pseudo-terminal leaves the terminal
// as it found it, with the right exit status; a data file that changes
// under the reader, or is very large, ends right or in the error screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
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

void ExpectRestored(const PtySession& s) {
  EXPECT_EQ(TermiosDifferences(s.TermiosNow(), s.termiosBefore()), "");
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
std::uint64_t LimitForAnInternalError(const TempDir& dir) {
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
  TempDir dir;
  dir.Write("NEWS0001.QEL", IssueFile());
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
      {"removed: the open file keeps its bytes, the next open fails",
       [](const std::string& path, const std::string&) { std::filesystem::remove(path); }, 143, true},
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
