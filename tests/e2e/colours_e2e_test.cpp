// The colours of every cell on each of the reader's screens, compared with
// a golden map, in the 16 colours and in 24-bit colour: both must show the
// same PC colours.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/keys.h"
#include "issue_fixture.h"
#include "pty_session.h"
#include "reader_texts.h"

namespace qel::e2e {
namespace {

using namespace reader_texts;

// The key strings come from the xterm key table, so the test sends exactly what a terminal would.
const std::string Esc(keys::xterm::Esc), Enter(keys::xterm::Enter), Down(keys::xterm::Down);

// A row's colours as runs of "foreground/background*count". A blank shows
// no foreground, so a blank cell's is written "." (the reader need not send
// it); -1 is the terminal's own colour.
std::string ColourRow(const VtermEmulator& vt, int row) {
  // Runs are joined with spaces. For example, 25 blank cells on background 1 followed by six cells
  // in colour 10 on 1 give "./1*25 10/1*6".
  std::string runs;
  std::string last;
  int count = 0;
  const auto flush = [&] {
    // The first cell always differs from the empty `last`, so this guard stops an empty "*0" run
    // from being written.
    if (count == 0) return;
    if (!runs.empty()) runs += ' ';
    runs += last + "*" + std::to_string(count);
  };
  for (int column = 1; column <= vt.Columns(); ++column) {
    const VtermEmulator::CellView cell = vt.CellAt(row, column);
    // A blank keeps its background in the key, so a highlight bar made of spaces is still seen.
    const std::string look = (cell.ch == U' ' ? std::string(".") : std::to_string(cell.foreground)) + "/" +
                             std::to_string(cell.background);
    if (look != last) {
      flush();
      last = look;
      count = 0;
    }
    ++count;
  }
  flush();
  return runs;
}

std::vector<std::string> ColourMap(const VtermEmulator& vt) {
  std::vector<std::string> map;
  // Rows are 1-based, as in VtermEmulator, so row r lands at map[r-1].
  for (int row = 1; row <= vt.Rows(); ++row) map.push_back(ColourRow(vt, row));
  return map;
}

// Rows that repeat are given once, with the rows they cover.
using Golden = std::map<std::pair<int, int>, std::string>;

// Each golden key is an inclusive row range. Rows that no key covers are not checked.
void ExpectColours(const VtermEmulator& vt, const Golden& golden) {
  const std::vector<std::string> map = ColourMap(vt);
  for (const auto& [rows, runs] : golden) {
    for (int row = rows.first; row <= rows.second; ++row) {
      EXPECT_EQ(map[static_cast<std::size_t>(row - 1)], runs) << "row " << row;
    }
  }
}

struct Screen {
  const char* name;
  // Each reach starts from a fresh session and drives it to its screen, so no screen depends on
  // another.
  std::function<void(PtySession&)> reach;  // from the start
  Golden golden;
};

class Colours : public ::testing::TestWithParam<const char*> {};

TEST_P(Colours, EveryScreenShowsItsGoldenColours) {
  TempDir dir;
  // A third entry whose article lies past the end of the file.
  std::string issue = BuildIssue({{"Alpha", NumberedLines(30)}, {"Bravo two", NumberedLines(3)}, {"Far", {"x"}}});
  // The five characters after "Far " become 99999, which puts the third article past the end of
  // the file.
  issue.replace(issue.find("Far ") + 4, 5, "99999");
  dir.Write("NEWS0001.QEL", issue);
  const auto menu = [](PtySession& s) {
    ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.Row(1).find(MenuTitle) != std::string::npos; }));
  };
  const auto prompt = [](const std::string_view text) {
    // This builds a wait predicate that looks for the text on the prompt row, row 25.
    return [text](const VtermEmulator& vt) { return vt.Row(25).find(text) != std::string::npos; };
  };
  const Screen screens[] = {
      {"the menu, the second title highlighted", [&](PtySession& s) {
         menu(s);
         s.Send(Down);
         // Row 14 holds the second title. Background 4 at column 40 shows the highlight has moved
         // there. Its golden "15/4*5 ./4*1 15/4*3" is "Bravo two", where the space is a blank ".".
         ASSERT_TRUE(s.WaitFor([](const VtermEmulator& vt) { return vt.CellAt(14, 40).background == 4; }));
       },
       {
        {{1, 1}, "./1*25 10/1*6 ./1*1 10/1*10 ./1*1 10/1*2 ./1*1 10/1*2 ./1*1 10/1*7 ./1*24"},
        {{2, 2}, "14/1*80"},
        {{3, 11}, "./1*80"},
        {{12, 12}, "./1*32 14/0*17 ./1*31"},
        {{13, 13}, "./1*32 14/0*1 ./0*3 12/0*5 ./0*7 14/0*1 ./1*31"},
        {{14, 14}, "./1*32 14/0*1 ./0*3 15/4*5 ./4*1 15/4*3 ./0*3 14/0*1 ./1*31"},
        {{15, 15}, "./1*32 14/0*1 ./0*3 12/0*3 ./0*9 14/0*1 ./1*31"},
        {{16, 16}, "./1*32 14/0*17 ./1*31"},
        {{17, 23}, "./1*80"},
        {{24, 24}, "14/1*80"},
        {{25, 25}, "./1*80"}}},
      {"an article's first page", [&](PtySession& s) {
         menu(s);
         s.Send(Enter);
         ASSERT_TRUE(s.WaitFor(prompt(PagingPrompt)));
       },
       {
        {{1, 1}, "./1*25 10/1*6 ./1*1 10/1*10 ./1*1 10/1*2 ./1*1 10/1*2 ./1*1 10/1*7 ./1*24"},
        {{2, 2}, "15/0*4 ./0*1 15/0*1 14/1*74"},
        {{3, 3}, "./0*80"},
        {{4, 11}, "15/0*4 ./0*1 15/0*1 ./0*74"},
        {{12, 23}, "15/0*4 ./0*1 15/0*2 ./0*73"},
        {{24, 24}, "14/1*80"},
        {{25, 25}, "./1*22 14/1*3 ./1*1 14/1*2 ./1*1 14/1*6 ./1*1 14/1*3 ./1*1 14/1*3 ./1*1 14/1*3 ./1*1 14/1*4 ./1*1 14/1*6 ./1*21"}}},
      {"File Finished", [&](PtySession& s) {
         menu(s);
         s.Send(Enter);
         ASSERT_TRUE(s.WaitFor(prompt(PagingPrompt)));
         s.Send(" ");
         ASSERT_TRUE(s.WaitFor(prompt(FinishPrompt)));
       },
       {
        {{1, 1}, "./1*25 10/1*6 ./1*1 10/1*10 ./1*1 10/1*2 ./1*1 10/1*2 ./1*1 10/1*7 ./1*24"},
        {{2, 2}, "15/0*4 ./0*1 15/0*1 14/1*74"},
        {{3, 11}, "15/0*4 ./0*1 15/0*2 ./0*73"},
        {{12, 23}, "./0*80"},
        {{24, 24}, "14/1*80"},
        {{25, 25}, "./1*26 14/1*4 ./1*1 14/1*8 ./1*1 14/1*2 ./1*1 14/1*3 ./1*1 14/1*3 ./1*1 14/1*3 ./1*26"}}},
      {"the error screen", [&](PtySession& s) {
         menu(s);
         // Two Downs reach "Far". Opening it ends in the error screen with status 1. Rows below
         // the frame show -1, the terminal's own background.
         s.Send(Down + Down + Enter);
         ASSERT_EQ(s.WaitExit(), 1);
       },
       {
        {{1, 9}, "./0*80"},
        {{10, 10}, "./0*19 1/7*40 ./0*21"},
        {{11, 11}, "./0*19 1/7*1 ./7*4 1/7*4 ./7*1 1/7*4 ./7*1 1/7*3 ./7*1 1/7*5 ./7*1 1/7*2 ./7*1 1/7*7 ./7*4 1/7*1 ./0*21"},
        {{12, 12}, "./0*19 1/7*40 ./0*21"},
        {{13, 25}, "./-1*80"}}},
      {"the cleared screen after Esc", [&](PtySession& s) {
         menu(s);
         s.Send(Esc);
         // Esc quits with status 0 and leaves every cell blank on background 0.
         ASSERT_EQ(s.WaitExit(), 0);
       },
       {
        {{1, 25}, "./0*80"}}},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.name);
    PtySession::Options options;
    // An empty parameter sets no COLORTERM and so selects 16 colours. "truecolor" selects 24-bit
    // colour. The same golden map must pass in both modes.
    if (std::string(GetParam()) != "") options.env.push_back(std::string("COLORTERM=") + GetParam());
    PtySession s(dir, options);
    screen.reach(s);
    // Settling lets late output reach the emulator before the cells are read.
    s.Settle();
    // This guards against an empty golden map, which would pass while checking nothing.
    ASSERT_FALSE(screen.golden.empty());
    ExpectColours(s.screen(), screen.golden);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Colours, ::testing::Values("", "truecolor"),
                         [](const auto& info) { return std::string(info.param).empty() ? "Colours16" : "TrueColour"; });

}  // namespace
}  // namespace qel::e2e
