// The real qel-reader on an 80x25 pseudo-terminal, its output read back
// through a terminal emulator.
#include <gtest/gtest.h>
#include <signal.h>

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

using namespace std::chrono_literals;

using namespace reader_texts;

const std::string Up(keys::xterm::Up), Down(keys::xterm::Down), Right(keys::xterm::Right), Left(keys::xterm::Left);
// F1 and PgDn are spelt out here; the menu cases send them as keys that must leave the highlight
// where it is.
const std::string Home(keys::xterm::Home), End(keys::xterm::End), F1 = "\x1bOP", PgDn = "\x1b[6~";
const std::string Enter(keys::xterm::Enter), Esc(keys::xterm::Esc);

// Repeats a whole string, so multi-byte glyphs such as the box-drawing rule "─" can be repeated,
// which std::string(n, ch) cannot do.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One article per title, in the given order, each with a body of `lines` numbered lines from
// NumberedLines.
std::vector<FixtureArticle> Articles(const std::vector<std::string>& titles, int lines = 3) {
  std::vector<FixtureArticle> out;
  for (const std::string& t : titles) out.push_back({t, NumberedLines(lines, t + " line ")});
  return out;
}

// The menu's fixed parts: title row, both rules, blue elsewhere.
void ExpectMenuChrome(const VtermEmulator& vt) {
  // The title row is 25 blanks, MenuTitle, then 24 blanks, so MenuTitle must fill the remaining 31
  // of the 80 cells.
  EXPECT_EQ(vt.Row(1), std::string(25, ' ') + MenuTitle + std::string(24, ' '));
  EXPECT_EQ(vt.Row(2), Repeat("─", 80));
  EXPECT_EQ(vt.Row(24), Repeat("─", 80));
  EXPECT_EQ(vt.Row(25), std::string(80, ' '));
  // Colours: light green (10) on blue (1) on the title row, 14 for the top rule, and blue behind
  // the bottom rule and the prompt row.
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(vt.CellAt(1, c).foreground, 10) << c;
    EXPECT_EQ(vt.CellAt(1, c).background, 1) << c;
    EXPECT_EQ(vt.CellAt(2, c).foreground, 14) << c;
    EXPECT_EQ(vt.CellAt(24, c).background, 1) << c;
    EXPECT_EQ(vt.CellAt(25, c).background, 1) << c;
  }
}

// The row the highlighted title stands on, or 0 when none is highlighted.
int HighlightedRow(const VtermEmulator& vt, int left) {
  // Titles start four cells right of the window's left edge; background 4 marks the highlight, and
  // the first such body row wins.
  for (int r = 3; r <= 23; ++r) {
    if (vt.CellAt(r, left + 4).background == 4) return r;
  }
  return 0;
}

// Checks only the title row, unlike the pager tests' version, which also needs a blank row 25.
bool MenuShown(const VtermEmulator& vt) { return vt.Row(1).find(MenuTitle) != std::string::npos; }

// A clean end is the expected status, the cursor shown again, and terminal settings identical to
// those before the program started.
void ExpectCleanEnd(PtySession& s, int status) {
  EXPECT_EQ(s.WaitExit(), status);
  EXPECT_TRUE(s.screen().CursorVisible());
  EXPECT_EQ(TermiosDifferences(s.TermiosNow(), s.termiosBefore()), "");
}

TEST(ReaderE2E, MenuShapesAndEscQuits) {
  struct Case {
    const char* name;
    std::vector<std::string> titles;
    int top, left, width, height;
  };
  // A 72-cell title plus the window's 8 cells of frame and margin makes the fifteen-title window
  // the full 80 columns wide.
  const std::string longest(72, 'W');
  std::vector<std::string> fifteen;
  for (int i = 1; i <= 14; ++i) fifteen.push_back("Title " + std::to_string(i));
  fifteen.insert(fifteen.begin() + 7, longest);
  // Width is the longest title plus 8 (8 with no titles), height the titles plus 2, left (80 −
  // width) / 2 + 1, top (25 − height) / 2 + 2; for "five": 30 + 8 = 38, 5 + 2 = 7, 42 / 2 + 1 =
  // 22, 18 / 2 + 2 = 11.
  const Case cases[] = {
      {"none", {}, 13, 37, 8, 2},
      {"one", {"Only one"}, 13, 33, 16, 3},
      {"five", {"Alpha", "Bravo the second", "Charlie", "Delta delta delta delta delta!", "Echo"},
       11, 22, 38, 7},
      {"fifteen", fifteen, 6, 1, 80, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("NEWS0001.QEL", c.titles.empty() ? std::string("\r\n###\r\n") : BuildIssue(Articles(c.titles)));
    PtySession s(dir);
    // Waiting for a block glyph on the window's bottom row means the whole window has been drawn
    // before any cell is checked.
    ASSERT_TRUE(s.WaitFor([&](const VtermEmulator& vt) {
      return MenuShown(vt) && vt.Row(c.top + c.height - 1).find("█") != std::string::npos;
    }));
    s.Settle();
    const VtermEmulator& vt = s.screen();
    ExpectMenuChrome(vt);
    const int right = c.left + c.width - 1, bottom = c.top + c.height - 1;
    EXPECT_EQ(Span(vt, c.top, c.left, c.width), "█" + Repeat("▀", c.width - 2) + "█");
    for (int r = c.top; r <= bottom; ++r) {
      EXPECT_EQ(vt.CellAt(r, c.left).foreground, 14);
      EXPECT_EQ(vt.CellAt(r, c.left).background, 0);
      EXPECT_EQ(vt.CellAt(r, right).background, 0);
    }
    EXPECT_EQ(vt.CellAt(bottom, c.left + 1).ch, U'▄');
    // With only two rows (no titles) there is no middle row to hold the side half blocks.
    if (c.height > 2) {
      EXPECT_EQ(vt.CellAt(c.top + 1, c.left).ch, U'▌');
      EXPECT_EQ(vt.CellAt(c.top + 1, right).ch, U'▐');
    }
    // A window at column 1 has no menu cell to its left.
    if (c.left > 1) {
      EXPECT_EQ(vt.CellAt(c.top, c.left - 1).background, 1);
    }
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
      const int row = c.top + 1 + static_cast<int>(i);
      EXPECT_EQ(Span(vt, row, c.left + 4, static_cast<int>(c.titles[i].size())), c.titles[i]);
      const auto& cell = vt.CellAt(row, c.left + 4);
      // Only the first title starts highlighted: white (15) on colour 4, the rest colour 12 on
      // black.
      EXPECT_EQ(cell.foreground, i == 0 ? 15 : 12) << "title " << i + 1;
      EXPECT_EQ(cell.background, i == 0 ? 4 : 0) << "title " << i + 1;
    }
    s.Send(Esc);
    ExpectCleanEnd(s, 0);
    // `vt` still refers to the ended session's screen, which must be left blank on black with the
    // cursor at the top left.
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(vt.Row(r), std::string(80, ' '));
      EXPECT_EQ(vt.CellAt(r, 40).background, 0);
    }
    EXPECT_EQ(vt.CursorRow(), 1);
    EXPECT_EQ(vt.CursorColumn(), 1);
  }
}

TEST(ReaderE2E, MenuKeysMoveTheHighlightWithWrapAround) {
  struct Case {
    std::vector<std::string> keys;
    int expected;  // highlighted title, 1-5
  };
  // Digits act as the keypad's arrows: 8 and 4 move up, 2 and 6 down, 7 goes home, 1 to the end.
  // Up from title 1 wraps to 5, and five Downs wrap back to 1.
  const Case cases[] = {
      {{}, 1},
      {{Up}, 5},
      {{"8"}, 5},
      {{Left}, 5},
      {{"4"}, 5},
      {{Down}, 2},
      {{"2"}, 2},
      {{Right}, 2},
      {{"6"}, 2},
      {{Down, Down, Down, Down, Down}, 1},
      {{End}, 5},
      {{"1"}, 5},
      {{End, Home}, 1},
      {{End, "7"}, 1},
      {{Down, "x", F1, PgDn, "\t"}, 2},
      {{Down, "\x1b[1;5A"}, 2},  // Ctrl-Up is not Up
  };
  TempDir dir;
  dir.Write("NEWS0001.QEL", BuildIssue(Articles({"One", "Two", "Three", "Four", "Five"})));
  for (const Case& c : cases) {
    std::string trace;
    // ESC is spelt out so the trace stays printable.
    for (const std::string& k : c.keys) trace += (k[0] == '\x1b' ? "ESC" + k.substr(1) : k) + " ";
    SCOPED_TRACE(trace);
    PtySession s(dir);
    ASSERT_TRUE(s.WaitFor(MenuShown));
    for (const std::string& k : c.keys) s.Send(k);
    // Five titles give a window whose title k sits on row 11 + k, rows 12-16.
    const int want = 11 + c.expected;
    EXPECT_TRUE(s.WaitFor([&](const VtermEmulator& vt) { return HighlightedRow(vt, 35) == want; }));
    s.Settle();
    EXPECT_EQ(HighlightedRow(s.screen(), 35), want);
    // The hidden cursor rests on the highlighted title's first character,
    // where braille displays and screen readers look.
    EXPECT_EQ(s.screen().CursorRow(), want);
    EXPECT_EQ(s.screen().CursorColumn(), 39);
    for (int r = 12; r <= 16; ++r) {
      if (r != want) {
        EXPECT_EQ(s.screen().CellAt(r, 39).foreground, 12) << "row " << r;
      }
    }
    s.Send(Esc);
    EXPECT_EQ(s.WaitExit(), 0);
  }
}

}  // namespace
}  // namespace qel::e2e
