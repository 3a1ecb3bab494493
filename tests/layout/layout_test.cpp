/*
 * Tests the two-slot window table, CenterLine, ClearBody and Blanks against a Console that draws
 * into a FakeTerminal. The fixture fills the whole screen with '.' first, so any cell a call
 * leaves alone still shows a dot and its old colours. Tests that try several cases call SetUp
 * again to restore that screen between them. WinOpen takes the column first and the row second, so
 * WinOpen(5, 1, ...) starts at column 5 of row 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "console/console.h"
#include "fake_terminal.h"
#include "layout/lines.h"
#include "layout/window_table.h"

namespace qel {
namespace {

class LayoutTest : public ::testing::Test {
 protected:
  // A known screen to draw over: '.' in 7 on 0.
  void SetUp() override {
    // Rows 1 to 25, 80 columns each.
    for (int r = 1; r <= 25; ++r) {
      console.Locate(r, 1);
      console.Write(std::string(80, '.'));
    }
  }
  // Row r of the screen as UTF-8 text.
  std::string Row(int r) const {
    const std::string text = console.screen().Text();
    std::size_t start = 0;
    // Skips r − 1 newlines to reach the start of row r.
    for (int i = 1; i < r; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  }
  const Cell& At(int r, int c) const { return console.screen().At(r, c); }

  FakeTerminal terminal;  // layout only draws: no keys are scripted
  Console console{terminal, ColorMode::Ansi16};
  WindowTable table{console};
};

TEST_F(LayoutTest, WinOpenTakesTheLowestFreeSlotAndAFullTableChangesNothing) {
  EXPECT_EQ(table.WinOpen(1, 1, 4, 2, 1, 2), 1);
  EXPECT_EQ(table.WinOpen(5, 1, 4, 2, 3, 4), 2);
  const std::string before = console.screen().Text();
  EXPECT_EQ(table.WinOpen(10, 10, 4, 4, 5, 6), 0);
  EXPECT_EQ(console.screen().Text(), before);
  // The refused third open leaves the colours of window 2, the last open that succeeded.
  EXPECT_EQ(console.screen().Foreground(), 3);
  EXPECT_EQ(At(1, 1).background, 2);  // window 1 from column 1
  EXPECT_EQ(At(1, 5).background, 4);  // window 2 from column 5

  table.WinClose(1);
  EXPECT_EQ(table.WinOpen(20, 5, 3, 3, 7, 0), 1);
  table.WinClose(AllWindows);
  table.WinClose(2);  // already free: nothing changes
  EXPECT_EQ(table.WinOpen(30, 20, 1, 1, 7, 0), 1);  // both slots free
  EXPECT_EQ(table.WinOpen(30, 21, 1, 1, 7, 0), 2);

  // Closing keeps a slot's other fields: a paint of the closed slot 2
  // covers its old rectangle.
  console.SetColor(7, 0);
  // Redraws the dots in 7 on 0 so that only the paint below shows up.
  SetUp();
  table.WinClose(AllWindows);
  table.WinOpen(1, 1, 4, 2, 1, 2);
  table.WinOpen(5, 1, 4, 2, 3, 4);
  table.WinClose(2);
  console.SetColor(7, 0);
  SetUp();
  table.WinPaint(2);
  // Slot 2 was opened at column 5 with width 4, so the paint blanks columns 5 to 8 on rows 1 and
  // 2.
  EXPECT_EQ(Row(1), std::string(4, '.') + "    " + std::string(72, '.'));
  EXPECT_EQ(At(2, 8).background, 4);
  // Column 9 lies just past the slot's width and keeps the dotted screen's background.
  EXPECT_EQ(At(2, 9).background, 0);
}

TEST_F(LayoutTest, FramedWindowOfTheErrorScreen) {
  // Column 20, row 10, 40 wide and 3 high, so the window spans columns 20 to 59 and rows 10 to 12.
  const WindowHandle h = table.WinOpen(20, 10, 40, 3, 1, 7);
  EXPECT_EQ(console.screen().Foreground(), 1);
  EXPECT_EQ(console.screen().Background(), 7);
  table.WinFrame(h);
  table.WinPrint(h, 5, 1, "Data File Not Found or Damaged");
  EXPECT_EQ(Row(9), std::string(80, '.'));
  EXPECT_EQ(Row(10), std::string(19, '.') + "█" + [] { std::string s; for (int i = 0; i < 38; ++i) s += "▀"; return s; }() +
                         "█" + std::string(21, '.'));
  // The print column is added to the window column: 20 + 5 puts the text at column 25, after the
  // side glyph and four blanks.
  EXPECT_EQ(Row(11), std::string(19, '.') + "▌    Data File Not Found or Damaged    ▐" + std::string(21, '.'));
  EXPECT_EQ(Row(12), std::string(19, '.') + "█" + [] { std::string s; for (int i = 0; i < 38; ++i) s += "▄"; return s; }() +
                         "█" + std::string(21, '.'));
  for (int r = 10; r <= 12; ++r) {
    // The frame glyphs take the window colours at columns 20 and 59, while columns 19 and 60
    // outside it keep background 0.
    EXPECT_EQ(At(r, 19).background, 0);
    EXPECT_EQ(At(r, 20).foreground, 1);
    EXPECT_EQ(At(r, 59).background, 7);
    EXPECT_EQ(At(r, 60).background, 0);
  }
  // The cursor stops just past the text: 25 + 30 = 55, on row 10 + 1 = 11.
  EXPECT_EQ(console.screen().CursorRow(), 11);
  EXPECT_EQ(console.screen().CursorColumn(), 55);
}

TEST_F(LayoutTest, OddSizes) {
  struct Case {
    int width, height;
    std::string top, middle, bottom;  // rows 2, 3, 4 from column 2, 5 cells
  };
  // A 2x2 window is all frame blocks, 3x3 leaves one blank inside, and height 0 draws nothing.
  const Case cases[] = {
      {2, 2, "██...", "██...", "....."},
      {3, 3, "█▀█..", "▌ ▐..", "█▄█.."},
      {4, 0, ".....", ".....", "....."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    SetUp();
    table.WinClose(AllWindows);
    const WindowHandle h = table.WinOpen(2, 2, c.width, c.height, 14, 0);
    if (c.height > 0) table.WinFrame(h);
    auto cells = [&](int r) {
      // The five cells from column 2, frame glyphs by name.
      std::string out;
      for (int col = 2; col <= 6; ++col) {
        // Cells hold single bytes, and the chain maps each frame byte to the glyph used in the
        // expected strings.
        const unsigned char ch = At(r, col).ch;
        out += ch == '.' ? "." : ch == ' ' ? " " : ch == 0xDB ? "█" : ch == 0xDF ? "▀" : ch == 0xDC ? "▄" : ch == 0xDD ? "▌" : ch == 0xDE ? "▐" : "?";
      }
      return out;
    };
    EXPECT_EQ(cells(2), c.top);
    EXPECT_EQ(cells(3), c.middle);
    EXPECT_EQ(cells(4), c.bottom);
    EXPECT_EQ(console.screen().Foreground(), 14);  // height 0 still sets the colours
  }
}

TEST_F(LayoutTest, PaintRowsAreCutAtTheBlankRunAndBadGeometryFails) {
  table.WinOpen(1, 1, 200, 1, 7, 1);
  // 111 blanks from row 1: 80 on row 1, the rest wraps to row 2.
  EXPECT_EQ(At(1, 80).background, 1);
  // 111 − 80 = 31 cells wrap onto row 2, so column 31 is the last one painted.
  EXPECT_EQ(At(2, 31).background, 1);
  EXPECT_EQ(At(2, 32).background, 0);

  table.WinClose(AllWindows);
  EXPECT_THROW(table.WinOpen(0, 5, 10, 2, 1, 1), Failure);   // column 0: slot 1, open before the paint
  EXPECT_THROW(table.WinOpen(5, 5, -1, 2, 1, 1), Failure);   // negative width: slot 2
  EXPECT_EQ(table.WinOpen(5, 5, 2, 2, 1, 1), 0);             // both slots kept

  // Handle 0, a handle past the two slots and a negative handle are all refused.
  EXPECT_THROW(table.WinPrint(0, 0, 0, "x"), Failure);
  EXPECT_THROW(table.WinFrame(3), Failure);
  EXPECT_THROW(table.WinClose(-2), Failure);
  EXPECT_EQ(table.WinOpen(5, 5, 2, 2, 1, 1), 0);  // a refused handle frees nothing
}

TEST_F(LayoutTest, CenterLineBlanksAroundTheText) {
  struct Case {
    int length, before, lastColumn;
  };
  // Blanks before the text are (80 − length) / 2 rounded up, and one fewer follow it. Length 31
  // gives 25 + 31 + 24 = 80 columns, but length 28 gives 26 + 28 + 25 = 79, leaving column 80
  // untouched.
  const Case cases[] = {{0, 40, 79}, {28, 26, 79}, {31, 25, 80}, {37, 22, 80}, {79, 1, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    SetUp();
    console.SetColor(14, 1);
    console.Locate(25, 1);
    CenterLine(console, std::string(static_cast<std::size_t>(c.length), 'X'));
    const std::string row = Row(25);
    EXPECT_EQ(row.substr(0, static_cast<std::size_t>(c.before)), std::string(static_cast<std::size_t>(c.before), ' '));
    EXPECT_EQ(row.find('X'), c.length ? static_cast<std::size_t>(c.before) : std::string::npos);
    EXPECT_EQ(At(25, c.lastColumn).background, 1);
    if (c.lastColumn == 79) {
      EXPECT_EQ(row[79], '.');
    }
  }
  console.Locate(25, 1);
  // Text of 80 characters leaves no room and fails.
  EXPECT_THROW(CenterLine(console, std::string(80, 'X')), Failure);
}

TEST_F(LayoutTest, SecondCenterLineKeepsTheFirstOnesLastBlank) {
  console.SetColor(14, 1);
  console.Locate(25, 1);
  CenterLine(console, std::string(37, 'A'));
  console.SetColor(10, 2);
  console.Locate(25, 1);
  CenterLine(console, std::string(28, 'B'));
  // The second line ends at column 79, so column 80 keeps the first line's background 1 and its
  // blank.
  EXPECT_EQ(At(25, 80).background, 1);
  EXPECT_EQ(At(25, 79).background, 2);
  EXPECT_EQ(Row(25), std::string(26, ' ') + std::string(28, 'B') + std::string(26, ' '));
}

TEST_F(LayoutTest, ClearBodyBlanksRows3To23InWhiteOnBlack) {
  console.SetColor(3, 5);
  ClearBody(console);
  // ClearBody sets 15 on 0 whatever colours were set before it.
  EXPECT_EQ(console.screen().Foreground(), 15);
  EXPECT_EQ(console.screen().Background(), 0);
  for (int r = 1; r <= 25; ++r) {
    const bool body = r >= 3 && r <= 23;
    EXPECT_EQ(Row(r), std::string(80, body ? ' ' : '.')) << r;
    EXPECT_EQ(At(r, 40).foreground, body ? 15 : 7) << r;
  }
  EXPECT_EQ(console.screen().CursorRow(), 23);
  EXPECT_EQ(console.screen().CursorColumn(), PastEndColumn);
}

TEST(BlankRunTest, Prefixes) {
  EXPECT_EQ(Blanks(0), "");
  EXPECT_EQ(Blanks(5), "     ");
  EXPECT_EQ(Blanks(111).size(), 111U);
  // Blanks are capped at 111, which is why the 200-wide window above painted only 111 cells.
  EXPECT_EQ(Blanks(500).size(), 111U);
  EXPECT_THROW(Blanks(-1), Failure);
}

}  // namespace
}  // namespace qel
