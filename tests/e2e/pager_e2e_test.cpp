// Articles shown by the real qel-reader, and every road into the error screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "console/keys.h"
#include "issue_fixture.h"
#include "pty_session.h"
#include "reader_texts.h"
#include "screen_span.h"
#include "termios_match.h"

namespace qel::e2e {
namespace {

using namespace reader_texts;

const std::string Esc(keys::xterm::Esc), Enter(keys::xterm::Enter), Down(keys::xterm::Down);
const std::string PagingRow = std::string(22, ' ') + PagingPrompt + std::string(21, ' ');
const std::string FinishRow = std::string(26, ' ') + FinishPrompt + std::string(26, ' ');

std::string Rule(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "─";
  return out;
}

// The text padded with blanks to 80 cells.
std::string Padded(const std::string& text) {
  std::size_t cells = 0;
  for (const char ch : text) cells += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return text + std::string(80 - cells, ' ');
}

// The menu is up: its title on row 1 and no prompt on row 25.
bool MenuShown(const VtermEmulator& vt) {
  return vt.Row(1).find(MenuTitle) != std::string::npos && vt.Row(25) == std::string(80, ' ');
}

// Rows 3-23 hold exactly `body` (row -> text), blank elsewhere, bright white on black.
void ExpectBody(const VtermEmulator& vt, const std::map<int, std::string>& body) {
  for (int r = 3; r <= 23; ++r) {
    const auto it = body.find(r);
    EXPECT_EQ(vt.Row(r), Padded(it == body.end() ? "" : it->second)) << "row " << r;
    EXPECT_EQ(vt.CellAt(r, 80).background, 0) << "row " << r;
  }
}

std::map<int, std::string> Lines(int firstRow, int firstLine, int lastLine) {
  std::map<int, std::string> rows;
  for (int n = firstLine; n <= lastLine; ++n) rows[firstRow + n - firstLine] = "Line " + std::to_string(n);
  return rows;
}

std::map<int, std::string> FirstPage(int lastLine) { return Lines(4, 2, lastLine); }

// One article of numbered lines, opened from the menu.
struct PagerCase {
  const char* name;
  int lines;
  // What each page shows in rows 3-23 and on row 25, before its key.
  std::vector<std::pair<std::map<int, std::string>, std::string>> pages;
};

TEST(PagerE2E, PagesAnArticle) {
  const PagerCase cases[] = {
      {"5 lines", 5, {{FirstPage(5), FinishRow}}},
      {"20 lines", 20, {{FirstPage(20), PagingRow}, {{}, FinishRow}}},
      {"21 lines", 21, {{FirstPage(21), PagingRow}, {{}, FinishRow}}},
      {"50 lines", 50,
       {{FirstPage(21), PagingRow}, {Lines(3, 22, 42), PagingRow}, {Lines(3, 43, 50), FinishRow}}},
      {"empty", 0, {{{}, FinishRow}}},
  };
  for (const PagerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("NEWS0001.QEL", BuildIssue({{"Numbers", NumberedLines(c.lines)}}));
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Send(Enter);
    for (std::size_t p = 0; p < c.pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      const std::string& prompt = c.pages[p].second;
      ASSERT_TRUE(s.WaitFor([&](const VtermEmulator& vt) { return vt.Row(25) == prompt; }));
      s.Settle();
      const VtermEmulator& vt = s.screen();
      EXPECT_EQ(vt.Row(1).find(MenuTitle), 25U);
      EXPECT_EQ(vt.Row(2), c.lines == 0 ? Rule(80) : "Line 1" + Rule(74));
      EXPECT_EQ(vt.Row(24), Rule(80));
      ExpectBody(vt, c.pages[p].first);
      EXPECT_EQ(vt.CellAt(25, 30).foreground, 14);
      EXPECT_EQ(vt.CellAt(25, 30).background, 1);
      // The hidden cursor rests at the prompt's first character, where
      // braille displays and screen readers look.
      EXPECT_EQ(vt.CursorRow(), 25);
      EXPECT_EQ(vt.CursorColumn(), prompt == PagingRow ? 23 : 27);
      s.Send("x");
    }
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

TEST(PagerE2E, EscAtAPageBreakEndsTheArticleAndTheMenuKeepsTheHighlight) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"First", NumberedLines(3)},
                                      {"Second", NumberedLines(3)},
                                      {"Third", NumberedLines(50)}}));
  PtySession s(dir);
  ASSERT_TRUE(s.WaitFor(MenuShown));
  s.Send(Down);
  s.Send(Down);
  s.Send(Enter);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25) == PagingRow; }));
  s.Send(Esc);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25) == FinishRow; }));
  s.Settle();
  ExpectBody(s.screen(), {});
  s.Send(Esc);  // Esc at the finish prompt is any key: back to the menu
  ASSERT_TRUE(s.WaitFor(MenuShown));
  s.Settle();
  // Titles "First", "Second", "Third": window from column 34, rows 12-16.
  EXPECT_EQ(Span(s.screen(), 15, 38, 5), "Third");
  EXPECT_EQ(s.screen().CellAt(15, 38).background, 4);
  EXPECT_EQ(s.screen().CellAt(13, 38).background, 0);
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// Esc pressed twice reaches the reader in one read where a multiplexer has
// held the first (tmux, for its escape-time): two Esc presses. In the menu
// the first ends the reader; at a page break it ends the article and the
// second, at "File Finished", goes back to the menu. Esc before any other
// key in the same read (a member who presses Esc and types at once, or a
// link that delivers both in one packet) is Esc and that key, never Alt
// with it.
TEST(PagerE2E, EscBeforeAnotherKeyInOneWriteIsEscThenThatKey) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const Case cases[] = {{"ESC ESC", Esc + Esc},           {"ESC then Ctrl-Up", Esc + "\x1b[1;5A"},
                        {"ESC then a letter", Esc + "e"}, {"ESC then a digit", Esc + "2"},
                        {"ESC then Enter", Esc + Enter}};
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"Numbers", NumberedLines(50)}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      SCOPED_TRACE("in the menu");
      PtySession s(dir);
      ASSERT_TRUE(s.WaitFor(MenuShown));
      s.Send(c.keys);
      EXPECT_EQ(s.WaitExit(), 0);
      EXPECT_EQ(s.screen().Row(1), std::string(80, ' '));
    }
    {
      SCOPED_TRACE("at a page break");
      PtySession s(dir);
      ASSERT_TRUE(s.WaitFor(MenuShown));
      s.Send(Enter);
      ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25) == PagingRow; }));
      s.Send(c.keys);
      EXPECT_TRUE(s.WaitFor(MenuShown));
      s.Send(Esc);
      EXPECT_EQ(s.WaitExit(), 0);
    }
  }
}

TEST(PagerE2E, LongLinesAndControlCharacters) {
  std::vector<std::string> lines = NumberedLines(19);
  lines.push_back("A\tB\x01\x07\xB3\x82|");
  lines.push_back(std::string(100, 'L'));
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"Odd bytes", lines}}));
  PtySession s(dir);
  ASSERT_TRUE(s.WaitFor(MenuShown));
  const int bellsBefore = s.screen().Bells();
  s.Send(Enter);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25) == PagingRow; }));
  s.Settle();
  const VtermEmulator& vt = s.screen();
  EXPECT_EQ(vt.Row(22), Padded("A       B☺│é|"));
  EXPECT_EQ(vt.Bells(), bellsBefore + 1);
  EXPECT_EQ(vt.Row(23), std::string(80, 'L'));
  EXPECT_EQ(vt.Row(24), std::string(20, 'L') + Rule(60));
  EXPECT_EQ(vt.CellAt(24, 20).foreground, 15);
  EXPECT_EQ(vt.CellAt(24, 21).foreground, 14);
  s.Send(Esc);
  ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(25) == FinishRow; }));
  s.Send(Esc);
  ASSERT_TRUE(s.WaitFor(MenuShown));
  s.Send(Esc);
  EXPECT_EQ(s.WaitExit(), 0);
}

// Each road into the error screen: the framed message, exit status 1, and
// the cursor below the window, where the shell's prompt will start.
TEST(ErrorScreenE2E, EveryRoadEndsInTheFramedMessage) {
  for (const fixtures::DamagedIssue& c : fixtures::DamagedIssues()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.file.empty()) dir.Write("NEWS0001.QEL", c.file);
    PtySession::Options options;
    options.before = "\x1b[1;1Hprevious$ ls\r\nsome earlier output";
    PtySession s(dir, options);
    if (!c.keys.empty()) {
      ASSERT_TRUE(s.WaitFor(MenuShown));
      s.Send(c.keys);
    }
    EXPECT_EQ(s.WaitExit(), 1);
    const VtermEmulator& vt = s.screen();
    EXPECT_EQ(vt.CellAt(10, 20).ch, U'█');
    EXPECT_EQ(vt.CellAt(10, 21).ch, U'▀');
    EXPECT_EQ(vt.CellAt(10, 59).ch, U'█');
    EXPECT_EQ(vt.CellAt(11, 20).ch, U'▌');
    EXPECT_EQ(vt.CellAt(11, 59).ch, U'▐');
    EXPECT_EQ(vt.CellAt(12, 58).ch, U'▄');
    EXPECT_EQ(Span(vt, 11, 25, 30), ErrorText);
    EXPECT_EQ(vt.CellAt(11, 25).foreground, 1);
    EXPECT_EQ(vt.CellAt(11, 25).background, 7);
    EXPECT_EQ(vt.CursorRow(), 13);
    EXPECT_EQ(vt.CursorColumn(), 1);
    EXPECT_TRUE(vt.CursorVisible());
    if (c.cleared) {
      EXPECT_EQ(vt.Row(1), std::string(80, ' '));
      EXPECT_EQ(vt.CellAt(1, 1).background, 0);
      EXPECT_EQ(vt.CellAt(12, 80).background, 0);
      EXPECT_EQ(vt.CellAt(25, 80).background, -1);  // erased for the shell, in its own colours
    } else {
      EXPECT_EQ(vt.Row(1).substr(0, 13), "previous$ ls ");
      EXPECT_EQ(vt.Row(2).substr(0, 18), "some earlier outpu");
    }
  }
}

TEST(FaultsE2E, SignalsHangUpAndResizeLeaveTheTerminalRestored) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue({{"One", NumberedLines(3)}, {"Two", NumberedLines(30)}}));
  {
    SCOPED_TRACE("SIGTERM in the menu");
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Signal(SIGTERM);
    EXPECT_EQ(s.WaitExit(), 128 + SIGTERM);
    EXPECT_TRUE(s.screen().CursorVisible());
    EXPECT_EQ(TermiosDifferences(s.TermiosNow(), s.termiosBefore()), "");
  }
  {
    SCOPED_TRACE("the terminal hangs up");
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.HangUp();
    EXPECT_EQ(s.WaitExit(), 128 + SIGHUP);
  }
  {
    SCOPED_TRACE("resized below 80x25 and back");
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Resize(20, 60);
    ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Text().find("80x25") != std::string::npos; }));
    s.Send(Down);  // keys still act while the notice shows
    s.Settle();
    s.Resize(25, 80);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    s.Settle();
    EXPECT_EQ(s.screen().Row(2), Rule(80));
    EXPECT_EQ(Span(s.screen(), 14, 40, 3), "Two");
    EXPECT_EQ(s.screen().CellAt(14, 40).background, 4);
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace qel::e2e
