/*
 * Tests the console Screen model: where Write puts text and leaves the cursor, when rows 1-24
 * scroll, how control codes act, how the colour maps record known cells, and how Locate and
 * SetColor refuse out-of-range arguments. Each write case starts from LabelledScreen, so comparing
 * TrimmedRows against labels shifted by the expected scroll count shows which rows moved. Row 25
 * keeps its label through a scroll. Picture builds the full expected Text, ForegroundMap or
 * BackgroundMap string to compare against.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include "base/failure.h"

namespace qel {
namespace {

// n must not be negative, so Picture needs each given row to be at most ScreenColumns long.
std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Row r of Screen::Text(), trailing blanks trimmed.
std::vector<std::string> TrimmedRows(const Screen& screen) {
  std::vector<std::string> rows;
  // getline drops the '\n' between rows, so the 25 rows of Text give 25 strings.
  std::istringstream text(screen.Text());
  for (std::string row; std::getline(text, row);) {
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// 25 rows of 80 cells: the rows given, padded with `fill`, and `fill` elsewhere.
std::string Picture(const std::map<int, std::string>& rows, char fill) {
  std::string picture;
  // Rows are joined by '\n' with none after row 25, the same shape as Text. For example, {{1,
  // "Hi!"}} with fill '.' gives "Hi!" plus 77 dots, then 24 rows of 80 dots.
  for (int row = 1; row <= ScreenRows; ++row) {
    if (row > 1) picture += '\n';
    auto it = rows.find(row);
    std::string line = it == rows.end() ? "" : it->second;
    picture += line + Repeat(fill, ScreenColumns - static_cast<int>(line.size()));
  }
  return picture;
}

// A cleared screen whose rows 1-25 begin with the letters A-Y, so that
// scrolling shows.
Screen LabelledScreen() {
  Screen screen;
  // Clearing first blanks every cell and makes every cell known before the labels go in.
  screen.Clear();
  for (int row = 1; row <= ScreenRows; ++row) {
    screen.Locate(row, 1);
    // One character from column 1 always fits, so the write on row 25 does not scroll.
    screen.Write(std::string(1, static_cast<char>('A' + row - 1)));
  }
  return screen;
}

struct WriteCase {
  std::string_view name;
  std::function<void(Screen&)> act;
  // Column 81 means the row is full and the wrap is pending.
  int row, column;                   // the cursor afterwards
  int scrolled;                      // how often rows 1-24 scrolled up
  // Each entry replaces the expected trimmed text of that row.
  std::map<int, std::string> rows;   // rows that no longer hold their label alone
  std::uint64_t bells = 0;
};

void LocateWrite(Screen& s, int row, int column, std::string_view text) {
  s.Locate(row, column);
  s.Write(text);
}

const std::vector<WriteCase>& WriteCases() {
  // The lambdas capture these by value because the static vector outlives this call's locals.
  const std::string a80 = Repeat('a', 80);
  const std::string b80 = Repeat('b', 80);
  static const std::vector<WriteCase> cases = {
      {"eighty one-character writes fill row 24 without scrolling",
       [](Screen& s) {
         s.Locate(24, 1);
         // The eightieth character leaves the cursor at column 81 instead of scrolling.
         for (int i = 0; i < 80; ++i) s.Write("x");
       },
       24, 81, 0, {{24, Repeat('x', 80)}}},
      {"the next character scrolls and lands on row 24, column 1",
       [](Screen& s) {
         s.Locate(24, 1);
         for (int i = 0; i < 80; ++i) s.Write("x");
         // Row 24 is the last row that scrolls, so "y" scrolls rows 1-24 up once and lands at row
         // 24, column 1, which leaves the x's on row 23.
         s.Write("y");
       },
       24, 2, 1, {{23, Repeat('x', 80)}, {24, "y"}}},
      {"eighty characters fill row 25 and nothing scrolls",
       [a80](Screen& s) { LocateWrite(s, 25, 1, a80); }, 25, 81, 0, {{25, a80}}},
      {"a text from column 1 wraps onto the next row with no break first",
       [a80](Screen& s) { LocateWrite(s, 23, 1, a80 + Repeat('b', 20)); }, 24, 21, 0,
       {{23, a80}, {24, Repeat('b', 20)}}},
      {"a text that runs off row 24 scrolls once",
       [a80, b80](Screen& s) { LocateWrite(s, 23, 1, a80 + b80 + Repeat('c', 10)); }, 24, 11, 1,
       {{22, a80}, {23, b80}, {24, Repeat('c', 10)}}},
      {"a text that does not fit the rest of the row starts on the next",
       [](Screen& s) { LocateWrite(s, 5, 75, "0123456789"); }, 6, 11, 0, {{6, "0123456789"}}},
      {"a text that fits ends past the end of the row; an empty one changes nothing",
       [](Screen& s) {
         // Six characters fill columns 75-80 exactly. "E" plus 73 blanks plus "012345" makes 80
         // cells.
         LocateWrite(s, 5, 75, "012345");
         s.Write("");
       },
       5, 81, 0, {{5, "E" + Repeat(' ', 73) + "012345"}}},
      {"past the end of a row the next character goes to the next row",
       [](Screen& s) {
         LocateWrite(s, 5, 75, "012345");
         s.Write("z");
       },
       6, 2, 0, {{5, "E" + Repeat(' ', 73) + "012345"}, {6, "z"}}},
      {"Locate gives up the wrap",
       [](Screen& s) {
         LocateWrite(s, 3, 75, "012345");
         // The second Locate drops the pending wrap, so "z" overwrites column 1 of the same row.
         LocateWrite(s, 3, 1, "z");
       },
       3, 2, 0, {{3, "z" + Repeat(' ', 73) + "012345"}}},
      {"a text that does not fit on row 25 scrolls and lands on row 24",
       [](Screen& s) { LocateWrite(s, 25, 50, Repeat('a', 40)); }, 24, 41, 1, {{24, Repeat('a', 40)}}},
      {"a wrap from row 25 scrolls and continues on row 24",
       [a80](Screen& s) { LocateWrite(s, 25, 1, a80 + "b"); }, 24, 2, 1, {{24, "b"}, {25, a80}}},
      {"CR and LF break the line",
       [](Screen& s) { LocateWrite(s, 3, 5, "a\rb\nc"); }, 5, 2, 0, {{3, "C   a"}, {4, "b"}, {5, "c"}}},
      {"a line break from row 25 scrolls and goes to row 24",
       [](Screen& s) { LocateWrite(s, 25, 3, "a\nb"); }, 24, 2, 1, {{24, "b"}, {25, "Y a"}}},
      {"a bell writes nothing and leaves the cursor",
       [](Screen& s) { LocateWrite(s, 3, 3, "\a"); }, 3, 3, 0, {}, 1},
      {"bells count in the length that must fit",
       [](Screen& s) { LocateWrite(s, 5, 75, "\a\a\a\a\a\a\a"); }, 6, 1, 0, {}, 7},
      {"a tab writes blanks up to the next stop",
       [](Screen& s) { LocateWrite(s, 3, 1, "ab\tc"); }, 3, 10, 0, {{3, "ab      c"}}},
      {"a tab from a stop writes eight blanks",
       [](Screen& s) { LocateWrite(s, 3, 9, "\tc"); }, 3, 18, 0, {{3, "C" + Repeat(' ', 15) + "c"}}},
      {"a tab near the end stops past the end of the row",
       [](Screen& s) { LocateWrite(s, 3, 75, "\tx"); }, 4, 2, 0, {{4, "x"}}},
      {"a tab past the end of a row starts on the next",
       [](Screen& s) {
         // Eight characters fill columns 73-80. The tab then starts row 4 and blanks columns 1-8,
         // so label D disappears and row 4 trims to "".
         LocateWrite(s, 3, 73, "12345678");
         s.Write("\t");
       },
       4, 9, 0, {{3, "C" + Repeat(' ', 71) + "12345678"}, {4, ""}}},
      {"11 goes home", [](Screen& s) { LocateWrite(s, 10, 10, "\vz"); }, 1, 2, 0, {{1, "z"}}},
      {"28 goes right", [](Screen& s) { LocateWrite(s, 3, 5, "\x1cz"); }, 3, 7, 0, {{3, "C    z"}}},
      {"28 from column 80 goes to the next row",
       [](Screen& s) {
         // Code 28 at column 80 moves to column 1 of row 4, where "z" lands.
         LocateWrite(s, 3, 80, "\x1c");
         s.Write("z");
       },
       4, 2, 0, {{4, "z"}}},
      {"28 from past the end goes to the next row",
       [a80](Screen& s) { LocateWrite(s, 3, 1, a80 + "\x1cz"); }, 4, 2, 0, {{3, a80}, {4, "z"}}},
      {"28 from column 80 of row 24 stays",
       [](Screen& s) {
         // On row 24 the move right from column 80 goes nowhere, so "z" overwrites column 80: "X",
         // 78 blanks, "z".
         LocateWrite(s, 24, 80, "\x1c");
         s.Write("z");
       },
       24, 81, 0, {{24, "X" + Repeat(' ', 78) + "z"}}},
      {"28 from column 80 of row 25 stays",
       [](Screen& s) {
         LocateWrite(s, 25, 80, "\x1c");
         s.Write("z");
       },
       25, 81, 0, {{25, "Y" + Repeat(' ', 78) + "z"}}},
      {"29 goes left", [](Screen& s) { LocateWrite(s, 3, 5, "\x1dz"); }, 3, 5, 0, {{3, "C  z"}}},
      {"29 from column 1 goes to column 80 of the row above",
       [](Screen& s) { LocateWrite(s, 3, 1, "\x1dz"); }, 2, 81, 0, {{2, "B" + Repeat(' ', 78) + "z"}}},
      {"29 from past the end goes to column 80",
       [a80](Screen& s) { LocateWrite(s, 3, 1, a80 + "\x1dz"); }, 3, 81, 0, {{3, Repeat('a', 79) + "z"}}},
      {"29 from column 1 of row 1 stays", [](Screen& s) { LocateWrite(s, 1, 1, "\x1dz"); }, 1, 2, 0, {{1, "z"}}},
      {"29 from column 1 of row 25 stays", [](Screen& s) { LocateWrite(s, 25, 1, "\x1dz"); }, 25, 2, 0, {{25, "z"}}},
      {"30 goes up", [](Screen& s) { LocateWrite(s, 3, 5, "\x1ez"); }, 2, 6, 0, {{2, "B   z"}}},
      {"30 from row 1 stays", [](Screen& s) { LocateWrite(s, 1, 5, "\x1ez"); }, 1, 6, 0, {{1, "A   z"}}},
      {"30 from row 25 stays", [](Screen& s) { LocateWrite(s, 25, 5, "\x1ez"); }, 25, 6, 0, {{25, "Y   z"}}},
      {"31 goes down", [](Screen& s) { LocateWrite(s, 3, 5, "\x1fz"); }, 4, 6, 0, {{4, "D   z"}}},
      {"31 from row 24 stays", [](Screen& s) { LocateWrite(s, 24, 5, "\x1fz"); }, 24, 6, 0, {{24, "X   z"}}},
      {"31 from row 25 stays", [](Screen& s) { LocateWrite(s, 25, 5, "\x1fz"); }, 25, 6, 0, {{25, "Y   z"}}},
      {"every other control code, 127 and 255 are glyphs",
       [](Screen& s) { LocateWrite(s, 3, 1, std::string_view("\x00\x01\x08\x0e\x1b\x7f\xff", 7)); }, 3, 8, 0,
       {{3, " ☺◘♫←⌂\u00A0"}}},
  };
  return cases;
}

TEST(Screen, WriteRules) {
  for (const WriteCase& c : WriteCases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh screen, so no case sees another's writes.
    Screen screen = LabelledScreen();
    c.act(screen);
    EXPECT_EQ(screen.CursorRow(), c.row);
    EXPECT_EQ(screen.CursorColumn(), c.column);
    EXPECT_EQ(screen.Bells(), c.bells);
    const std::vector<std::string> rows = TrimmedRows(screen);
    // This is an ASSERT so that the rows[row - 1] lookups below stay in range.
    ASSERT_EQ(rows.size(), 25u);
    for (int row = 1; row <= ScreenRows; ++row) {
      // With scrolled = 1, row 23 should show the old row 24's label 'X'. Row 24 gets label 25,
      // which fails the test below, so it expects an empty new row. Row 25 keeps 'Y'.
      const int label = row == ScreenRows ? row : row + c.scrolled;
      std::string want = label <= 24 || row == ScreenRows ? std::string(1, static_cast<char>('A' + label - 1)) : "";
      if (auto it = c.rows.find(row); it != c.rows.end()) want = it->second;
      EXPECT_EQ(rows[row - 1], want) << "row " << row;
    }
  }
}

TEST(Screen, ColoursAndUnknownCells) {
  Screen screen;
  // Before any drawing the text is blank and every colour cell is unknown ('.').
  EXPECT_EQ(screen.Text(), Picture({}, ' '));
  EXPECT_EQ(screen.ForegroundMap(), Picture({}, '.')) << "nothing is known before the program draws";
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);

  // Colours show as one base-32 digit, so 15 is 'f', 12 is 'c' and 31 is 'v'.
  screen.SetColor(15, 12);
  screen.Write("Hi");
  screen.SetColor(31, 0);
  screen.Write("!");
  screen.Locate(3, 1);
  // The tab writes eight blanks in the current colours. Row 3 of Text stays blank, but those cells
  // become known.
  screen.Write("\t");
  EXPECT_EQ(screen.Text(), Picture({{1, "Hi!"}}, ' '));
  EXPECT_EQ(screen.ForegroundMap(), Picture({{1, "ffv"}, {3, "vvvvvvvv"}}, '.'));
  EXPECT_EQ(screen.BackgroundMap(), Picture({{1, "cc0"}, {3, "00000000"}}, '.'));

  // A scroll carries unknown cells along; the new row 24 is known.
  screen.SetColor(14, 1);
  screen.Locate(24, 1);
  // A line feed from row 24 scrolls rows 1-24 up. Row 3's known cells move to row 2, row 1 leaves
  // the top, and the new row 24 is filled in colours 14 and 1 ('e', '1'). Row 25 stays unknown.
  screen.Write("\n");
  EXPECT_EQ(screen.ForegroundMap(), Picture({{2, "vvvvvvvv"}, {24, Repeat('e', 80)}}, '.'));
  EXPECT_EQ(screen.BackgroundMap(), Picture({{2, "00000000"}, {24, Repeat('1', 80)}}, '.'));
}

TEST(Screen, ClearAndFormFeedBlankEveryCellInTheCurrentColours) {
  // A form feed inside a write must blank the screen just as Clear does.
  const std::function<void(Screen&)> clears[] = {
      [](Screen& s) { s.Clear(); },
      [](Screen& s) { LocateWrite(s, 10, 10, "a\f"); },
  };
  for (const auto& clear : clears) {
    Screen screen = LabelledScreen();
    // The third argument is the border. The cleared maps must use foreground 15 and background 1.
    screen.SetColor(15, 1, 0);
    // Starting from the far corner shows that clearing homes the cursor.
    screen.Locate(25, 80);
    clear(screen);
    EXPECT_EQ(screen.Text(), Picture({}, ' '));
    EXPECT_EQ(screen.ForegroundMap(), Picture({}, 'f'));
    EXPECT_EQ(screen.BackgroundMap(), Picture({}, '1'));
    EXPECT_EQ(screen.CursorRow(), 1);
    EXPECT_EQ(screen.CursorColumn(), 1);
  }
}

TEST(Screen, ArgumentsOffTheirRangeFailAndChangeNothing) {
  // Each entry is one step outside a range: rows 1-25, columns 1-80, foreground 0-31, background
  // and border 0-15.
  const std::pair<std::string_view, std::function<void(Screen&)>> refused[] = {
      {"Locate(0, 1)", [](Screen& s) { s.Locate(0, 1); }},
      {"Locate(26, 1)", [](Screen& s) { s.Locate(26, 1); }},
      {"Locate(1, 0)", [](Screen& s) { s.Locate(1, 0); }},
      {"Locate(1, 81)", [](Screen& s) { s.Locate(1, 81); }},
      {"Locate(-1, 5)", [](Screen& s) { s.Locate(-1, 5); }},
      {"SetColor(32, 0)", [](Screen& s) { s.SetColor(32, 0); }},
      {"SetColor(-1, 0)", [](Screen& s) { s.SetColor(-1, 0); }},
      {"SetColor(0, 16)", [](Screen& s) { s.SetColor(0, 16); }},
      {"SetColor(0, -1)", [](Screen& s) { s.SetColor(0, -1); }},
      {"SetColor(0, 0, 16)", [](Screen& s) { s.SetColor(0, 0, 16); }},
      {"SetColor(0, 0, -1)", [](Screen& s) { s.SetColor(0, 0, -1); }},
      {"SetColor(32, 0, 0)", [](Screen& s) { s.SetColor(32, 0, 0); }},
  };
  auto state = [](const Screen& s) {
    // The snapshot includes the colours and the cursor, so a refused call may not even drop a
    // pending wrap.
    return std::make_tuple(s.Text(), s.ForegroundMap(), s.BackgroundMap(), s.CursorRow(), s.CursorColumn(),
                           s.Foreground(), s.Background(), s.Border());
  };
  for (const auto& [name, act] : refused) {
    SCOPED_TRACE(name);
    Screen screen = LabelledScreen();
    screen.SetColor(14, 1, 3);
    // This leaves the cursor at row 7, column 81, past the end of the row.
    LocateWrite(screen, 7, 75, "012345");
    const auto before = state(screen);
    // Failure comes from base/failure.h. After it is thrown, the state must equal the snapshot.
    EXPECT_THROW(act(screen), Failure);
    EXPECT_EQ(state(screen), before);
  }
}

TEST(Screen, ArgumentsAtTheEdgesOfTheirRangeAreAccepted) {
  Screen screen;
  screen.Locate(25, 80);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 80);
  // These are the largest accepted values for each of the three colours.
  screen.SetColor(31, 15, 15);
  EXPECT_EQ(std::make_tuple(screen.Foreground(), screen.Background(), screen.Border()), std::make_tuple(31, 15, 15));
  // With two arguments the border keeps its last value, 15, as the next check shows.
  screen.SetColor(0, 0);
  EXPECT_EQ(std::make_tuple(screen.Foreground(), screen.Background(), screen.Border()), std::make_tuple(0, 0, 15))
      << "two arguments keep the border";
  screen.SetColor(0, 0, 0);
  EXPECT_EQ(screen.Border(), 0);
}

}  // namespace
}  // namespace qel
