/*
 * Keeps an 80x25 grid of cells, a cursor and the current colours, and interprets each written
 * byte. Control codes move the cursor, ring the bell, tab or clear; every other byte is stored as
 * a character in the current colours. Write, WriteCode, PutChar and LineBreak form the path each
 * byte takes. Only rows 1-24 scroll; the cursor reaches row 25 only through Locate. Text and the
 * two colour maps serialise the grid and mark cells never written.
 */
#include "console/screen.h"

#include <algorithm>
#include <string>

#include "base/failure.h"
#include "console/cp437.h"

namespace qel {
namespace {

constexpr int kScrollRows = 24;  // rows 1-24 scroll; row 25 never does

// Row-major index from 1-based coordinates: row 2, column 1 gives 80.
constexpr int IndexOf(int row, int column) { return (row - 1) * ScreenColumns + (column - 1); }

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

enum Control : unsigned char {
  kBell = 7,
  kTab = 9,
  kLineFeed = 10,
  kHome = 11,
  kFormFeed = 12,
  kCarriageReturn = 13,
  kRight = 28,
  kLeft = 29,
  kUp = 30,
  kDown = 31,
};

// One digit per cell for the colour maps: 0-9 then a-v.
char MapDigit(int value) { return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10); }

}  // namespace

Screen::Screen() = default;

void Screen::Locate(int row, int column) {
  // Both checks come before any assignment, so a rejected call leaves the cursor where it was.
  if (!InRange(row, 1, ScreenRows) || !InRange(column, 1, ScreenColumns)) {
    throw Failure("Locate(" + std::to_string(row) + ", " + std::to_string(column) +
                  "): position off the screen");
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void Screen::SetColor(int foreground, int background) { SetColor(foreground, background, border_); }

void Screen::SetColor(int foreground, int background, int border) {
  if (!InRange(foreground, 0, 31) || !InRange(background, 0, 15) || !InRange(border, 0, 15)) {
    throw Failure("SetColor(" + std::to_string(foreground) + ", " + std::to_string(background) +
                  ", " + std::to_string(border) + "): colour off its range");
  }
  foreground_ = foreground;
  background_ = background;
  border_ = border;
}

void Screen::Write(std::string_view text) {
  if (text.empty()) return;
  // A text that does not fit in the rest of the row starts on the next one,
  // unless it already starts at the left edge.
  const auto room = static_cast<std::size_t>(PastEndColumn - cursorColumn_);
  // At column 75 the room is 6, so a 7-byte text breaks first; at column 1 a long text wraps
  // inside PutChar instead.
  if (text.size() > room && cursorColumn_ != 1) LineBreak();
  // Control codes inside the text act through WriteCode just as printable bytes do.
  for (char c : text) WriteCode(static_cast<std::uint8_t>(c));
}

void Screen::Clear() {
  // Fills with blanks in the current colours, so every cell becomes known.
  cells_.fill(Blank());
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

const Cell& Screen::At(int row, int column) const { return cells_[IndexOf(row, column)]; }

std::string Screen::Text() const {
  std::string text;
  text.reserve(ScreenRows * (ScreenColumns * 3 + 1));
  for (int row = 1; row <= ScreenRows; ++row) {
    if (row > 1) text += '\n';
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = At(row, column);
      text += cell.known ? Cp437ToUtf8(cell.ch) : std::string_view(" ");
    }
  }
  return text;
}

std::string Screen::ForegroundMap() const {
  return ColorMap([](const Cell& cell) { return cell.foreground; });
}

std::string Screen::BackgroundMap() const {
  return ColorMap([](const Cell& cell) { return cell.background; });
}

std::string Screen::ColorMap(std::uint8_t (*color)(const Cell&)) const {
  std::string map;
  map.reserve(ScreenRows * (ScreenColumns + 1));
  for (int row = 1; row <= ScreenRows; ++row) {
    if (row > 1) map += '\n';
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = At(row, column);
      // A foreground of 31 shows as 'v'; background values stay within 0-f.
      map += cell.known ? MapDigit(color(cell)) : '.';
    }
  }
  return map;
}

Cell Screen::Blank() const {
  return Cell{' ', static_cast<std::uint8_t>(foreground_), static_cast<std::uint8_t>(background_), true};
}

void Screen::WriteCode(std::uint8_t code) {
  switch (code) {
    case kBell: ++bells_; break;
    case kTab: Tab(); break;
    case kLineFeed:
    case kCarriageReturn: LineBreak(); break;
    case kHome:
      cursorRow_ = 1;
      cursorColumn_ = 1;
      break;
    case kFormFeed: Clear(); break;
    case kRight: CursorRight(); break;
    case kLeft: CursorLeft(); break;
    case kUp:
      // Up never leaves row 1 or row 25.
      if (cursorRow_ != 1 && cursorRow_ != ScreenRows) --cursorRow_;
      break;
    case kDown:
      // Down stops at row 24, so it can never enter row 25.
      if (cursorRow_ < kScrollRows) ++cursorRow_;
      break;
    default: PutChar(code);
  }
}

void Screen::Tab() {
  // Blanks written as characters, so a tab wraps like text does; column 81
  // counts as a stop since 80 is a multiple of 8.
  do {
    // The do-while always writes at least one blank: from column 5 blanks land on 5-8 and the
    // cursor stops at 9, while from column 9 it goes on to 17.
    PutChar(' ');
  } while ((cursorColumn_ - 1) % TabStop != 0);
}

void Screen::CursorRight() {
  // Past the end of a row counts as column 80.
  if (cursorColumn_ < ScreenColumns) {
    ++cursorColumn_;
  } else if (cursorRow_ < kScrollRows) {
    ++cursorRow_;
    cursorColumn_ = 1;
  }
}

void Screen::CursorLeft() {
  if (cursorColumn_ > 1) {
    --cursorColumn_;
  } else if (cursorRow_ != 1 && cursorRow_ != ScreenRows) {
    --cursorRow_;
    cursorColumn_ = ScreenColumns;
  }
}

void Screen::PutChar(std::uint8_t ch) {
  // Wrapping waits for the next character, so filling column 80 does not scroll by itself.
  if (cursorColumn_ == PastEndColumn) LineBreak();
  Cell& cell = cells_[IndexOf(cursorRow_, cursorColumn_)];
  // Starting from Blank marks the cell known and gives it the current colours.
  cell = Blank();
  cell.ch = ch;
  ++cursorColumn_;
}

void Screen::LineBreak() {
  if (cursorRow_ < kScrollRows) {
    ++cursorRow_;
  } else {
    // Also reached from row 25: rows 1-24 scroll and the cursor lands on row 24.
    ScrollUp();
    cursorRow_ = kScrollRows;
  }
  cursorColumn_ = 1;
}

void Screen::ScrollUp() {
  // Cells move with their known flag: an unknown cell stays unknown.
  auto first = cells_.begin();
  auto rowTwo = first + ScreenColumns;
  auto pastScrollArea = first + kScrollRows * ScreenColumns;
  std::copy(rowTwo, pastScrollArea, first);
  // The row freed at the bottom of the scroll area gets known blanks in the current colours.
  std::fill(pastScrollArea - ScreenColumns, pastScrollArea, Blank());
}

}  // namespace qel
