#pragma once

#include "console/screen.h"

namespace qel {

// The rows of the menu and the pager.
inline constexpr int TitleRow = 1;
inline constexpr int TopRuleRow = 2;
inline constexpr int BottomRuleRow = 24;
inline constexpr int PromptRow = 25;  // the one row that never scrolls
// An article's first line goes over the top rule and stays there on every
// page, so the reader keeps its heading in view.
inline constexpr int FirstLineRow = TopRuleRow;

// The menu window: a frame round the titles, each title inset by the frame
// and three blanks on both sides, the whole centred on the screen.
inline constexpr int TitleInset = 4;
// The window's left edge: half the longest title and the inset left of
// column 41, so that the window's middle is the screen's (40 to 41).
constexpr int MenuLeft(int longestTitle) { return 41 - TitleInset - longestTitle / 2; }
constexpr int MenuWidth(int longestTitle) { return longestTitle + 2 * TitleInset; }
// The frame's top row, half the titles above row 13, the screen's middle.
constexpr int MenuTop(int titles) { return 13 - titles / 2; }
constexpr int MenuHeight(int titles) { return titles + 2; }

// The longest title whose window fits on the screen: a longer one puts the
// frame off the screen, and the reader shows its error screen instead.
constexpr int LongestTitleThatFits() {
  int length = 0;
  while (MenuLeft(length + 1) >= 1 && MenuLeft(length + 1) + MenuWidth(length + 1) - 1 <= ScreenColumns) {
    ++length;
  }
  return length;
}
inline constexpr int MaxTitleLength = LongestTitleThatFits();

// The error window, rows 10 to 12 and columns 20 to 59: one row of message
// inside the frame, four blanks between the frame and the 30-character text.
struct WindowPlace {
  int left, top, width, height;
};
inline constexpr WindowPlace ErrorWindowPlace{20, 10, 40, 3};
inline constexpr int MessageInset = 5;

}  // namespace qel
