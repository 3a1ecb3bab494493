#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qel {

inline constexpr int ScreenRows = 25;
inline constexpr int ScreenColumns = 80;
// The cursor column that means "past the end of the row".
inline constexpr int PastEndColumn = ScreenColumns + 1;
// A tab moves to the next column after a multiple of this.
inline constexpr int TabStop = 8;

struct Cell {
  std::uint8_t ch = ' ';          // code page 437
  std::uint8_t foreground = 7;    // 0-31; 16-31 blink
  std::uint8_t background = 0;    // 0-15; 8-15 show as 0-7
  bool known = false;             // false until the program writes or clears it
  bool operator==(const Cell&) const = default;
};

// The 80x25 text screen as the program sees it: cells, cursor, colours and
// the rules of Locate, SetColor, Write and Clear. Pure: no I/O.
// Locate and SetColor raise qel::Failure on an argument off its range and
// then change nothing.
class Screen {
 public:
  Screen();

  void Locate(int row, int column);
  void SetColor(int foreground, int background);
  void SetColor(int foreground, int background, int border);
  void Write(std::string_view text);
  void Clear();

  // 1-based; row 1-25, column 1-80.
  const Cell& At(int row, int column) const;
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }  // 81: past the end
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  int Border() const { return border_; }
  // Bells rung (control code 7) since start; the renderer sounds new ones.
  std::uint64_t Bells() const { return bells_; }

  bool operator==(const Screen&) const = default;

  // 25 lines of 80 characters, each cell as its glyph in UTF-8 and an
  // unknown cell as a blank; lines joined by '\n'.
  std::string Text() const;
  // 25 lines of 80 digits: each cell's foreground (0-9, a-v) or background
  // (0-9, a-f); an unknown cell is '.'.
  std::string ForegroundMap() const;
  std::string BackgroundMap() const;

 private:
  void WriteCode(std::uint8_t code);
  void Tab();
  void CursorRight();
  void CursorLeft();
  void PutChar(std::uint8_t ch);
  void LineBreak();
  void ScrollUp();
  // A blank in the current colours.
  Cell Blank() const;
  std::string ColorMap(std::uint8_t (*color)(const Cell&)) const;

  std::array<Cell, ScreenRows * ScreenColumns> cells_{};
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  int border_ = 0;
  std::uint64_t bells_ = 0;
};

}  // namespace qel
