#include "least_bytes.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qel::bench {
namespace {

std::size_t Digits(int n) { return std::to_string(n).size(); }

std::size_t Utf8Length(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

bool Blank(const VtermEmulator::CellView& c) { return c.ch == U' '; }

// A blank shows no foreground.
bool Differs(const VtermEmulator::CellView& a, const VtermEmulator::CellView& b) {
  if (a.ch != b.ch || a.background != b.background) return true;
  return !Blank(b) && (a.foreground != b.foreground || a.blink != b.blink);
}

// CSI n <final>, the count left out when it is 1.
std::size_t Counted(int n) { return 3 + (n == 1 ? 0 : Digits(n)); }

// The shortest move from (row, column) to (toRow, toColumn), rows and
// columns 1-based; row 0 means the cursor's place is unknown.
std::size_t Move(int row, int column, int toRow, int toColumn) {
  const std::size_t cup = 3 + (toRow == 1 && toColumn == 1 ? 0 : Digits(toRow) + (toColumn == 1 ? 0 : 1 + Digits(toColumn)));
  if (row == 0) return cup;
  const std::size_t vertical = row == toRow ? 0 : Counted(std::abs(toRow - row));
  std::size_t horizontal = 0;
  if (column != toColumn) horizontal = toColumn == 1 ? 1 : std::min(Counted(toColumn), Counted(std::abs(toColumn - column)));
  // CR and line feeds down to column 1 (a pseudo-terminal's line feed is
  // known); the line feed never scrolls inside the 25 rows.
  const std::size_t feeds = toColumn == 1 && toRow > row ? 1 + static_cast<std::size_t>(toRow - row) : cup;
  return std::min({cup, vertical + horizontal, feeds});
}

struct Pen {
  int foreground = -2;  // -2: unknown
  int background = -2;
};

// The SGR that sets the pen for `cell`, a blank needing its background only.
std::size_t SetPen(Pen& pen, const VtermEmulator::CellView& cell) {
  const bool background = pen.background != cell.background;
  const bool foreground = !Blank(cell) && pen.foreground != cell.foreground;
  pen.background = cell.background;
  if (!Blank(cell)) pen.foreground = cell.foreground;
  return background && foreground ? 8 : background || foreground ? 5 : 0;
}

using Cells = decltype(Shown::cells);

// The changed cells of `after`, from the cursor at (row, column); leaves
// the cursor after the last cell written.
std::size_t CellBytes(const Cells& before, const Cells& after, int& row, int& column) {
  std::size_t bytes = 0;
  Pen pen;
  for (int i = 0; i < static_cast<int>(after.size());) {
    if (!Differs(before[i], after[i])) {
      ++i;
      continue;
    }
    const int r = i / ScreenColumns + 1, c = i % ScreenColumns + 1;
    std::size_t move = Move(row, column, r, c);
    if (row == r && column < c) {
      std::size_t rewrite = 0;
      for (int k = i - (c - column); k < i; ++k) rewrite += Utf8Length(after[k].ch);
      move = std::min(move, rewrite);
    }
    // The terminal's colours before the frame are not known here: take them
    // to be the first changed cell's, so the bound stays a bound.
    if (pen.background == -2) SetPen(pen, after[i]);
    bytes += move + SetPen(pen, after[i]);
    // A run of changed blanks in one colour: spaces, or an erase, which
    // leaves the cursor where it is.
    int end = i;
    while (end < static_cast<int>(after.size()) && end / ScreenColumns == i / ScreenColumns && Blank(after[end]) &&
           after[end].background == after[i].background && Differs(before[end], after[end])) {
      ++end;
    }
    row = r;
    const int run = std::max(end - i, 1);
    if (end > i && Counted(run) < static_cast<std::size_t>(run)) {
      bytes += Counted(run);
      column = c;
    } else {
      for (int k = i; k < i + run; ++k) bytes += Utf8Length(after[k].ch);
      column = std::min(c + run, ScreenColumns);
    }
    i += run;
  }
  return bytes;
}

// The background most cells of `after` have.
int CommonBackground(const Cells& after) {
  std::array<int, 17> counts{};
  for (const auto& cell : after) ++counts[static_cast<std::size_t>(cell.background + 1)];
  return static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin()) - 1;
}

}  // namespace

std::size_t LeastBytes(const Shown& before, const Shown& after) {
  constexpr std::size_t Marks = 16;  // CSI ? 2026 h and l
  int row = before.cursorRow, column = before.cursorColumn;
  std::size_t bytes = CellBytes(before.cells, after.cells, row, column);
  if (bytes == 0 && row == after.cursorRow && column == after.cursorColumn) return 0;
  bytes += Move(row, column, after.cursorRow, after.cursorColumn);

  // Or: clear the screen in the commonest background, then draw the rest.
  Cells cleared;
  VtermEmulator::CellView blank;
  blank.background = CommonBackground(after.cells);
  cleared.fill(blank);
  row = before.cursorRow, column = before.cursorColumn;
  std::size_t clearing = 5 + 4 + CellBytes(cleared, after.cells, row, column);
  clearing += Move(row, column, after.cursorRow, after.cursorColumn);
  return Marks + std::min(bytes, clearing);
}

Shown Snap(const VtermEmulator& vt) {
  Shown shown;
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      shown.cells[static_cast<std::size_t>((row - 1) * ScreenColumns + column - 1)] = vt.CellAt(row, column);
    }
  }
  shown.cursorRow = vt.CursorRow();
  shown.cursorColumn = vt.CursorColumn();
  return shown;
}

}  // namespace qel::bench
