#include <array>
#include <string_view>

#include "layout/lines.h"
#include "reader/reader.h"

namespace qel {
namespace {

using namespace std::string_view_literals;

constexpr std::string_view Title = "Q.E.L. Newsletter #1 -- 6/15/91";
constexpr std::string_view Rule = "\xC4";

enum class Move { Up, Down, First, Last };

struct KeyAction {
  std::string_view key;
  Move move;
};

// Tested in this order; a key string matches only whole.
constexpr std::array<KeyAction, 12> MoveKeys{{
    {"\0\x48"sv, Move::Up},   {"8"sv, Move::Up},     {"\0\x4B"sv, Move::Up},   {"4"sv, Move::Up},
    {"\0\x50"sv, Move::Down}, {"2"sv, Move::Down},   {"\0\x4D"sv, Move::Down}, {"6"sv, Move::Down},
    {"\0\x47"sv, Move::First}, {"7"sv, Move::First}, {"\0\x4F"sv, Move::Last}, {"1"sv, Move::Last},
}};

}  // namespace

void Reader::ArticleMenu() {
  const int count = index_.articleCount;
  console_.SetColor(15, 1, 0);
  console_.Clear();
  console_.Locate(2, 1);
  console_.SetColor(14, 1);
  for (int i = 0; i < 80; ++i) console_.Write(Rule);
  console_.Locate(24, 1);
  for (int i = 0; i < 80; ++i) console_.Write(Rule);
  console_.SetColor(10, 1, 0);
  console_.Locate(1, 1);
  CenterLine(console_, Title);

  const int left = 37 - index_.longestTitle / 2;
  const int top = 13 - count / 2;
  const WindowHandle handle = windows_.WinOpen(left, top, index_.longestTitle + 8, count + 2, 14, 0);
  windows_.WinFrame(handle, 5);
  console_.SetColor(12, 0);
  for (int i = 1; i <= count; ++i) windows_.WinPrint(handle, 4, i, index_.titles[i]);

  do {
    state_.choice = 0;
    console_.SetColor(12, 0);
    windows_.WinPrint(handle, 4, state_.previous, index_.titles[state_.previous]);
    console_.SetColor(15, 12);
    windows_.WinPrint(handle, 4, state_.selected, index_.titles[state_.selected]);
    state_.previous = state_.selected;
    // Braille displays and screen readers follow the cursor: rest it on the highlight.
    console_.SetAttention(top + state_.selected, left + 4);

    const std::string key = WaitForKey();
    for (const KeyAction& action : MoveKeys) {
      if (key != action.key) continue;
      switch (action.move) {
        case Move::Up: --state_.selected; break;
        case Move::Down: ++state_.selected; break;
        case Move::First: state_.selected = 1; break;
        case Move::Last: state_.selected = count; break;
      }
      break;
    }
    if (key == "\r") state_.choice = state_.selected;
    if (key == "\x1b") state_.choice = -1;
    if (state_.selected > count) state_.selected = 1;
    if (state_.selected < 1) state_.selected = count;
  } while (state_.choice == 0);
  windows_.WinClose(handle);
}

}  // namespace qel
