#include <array>
#include <string_view>

#include "console/keys.h"
#include "layout/lines.h"
#include "reader/geometry.h"
#include "reader/reader.h"

namespace qel {
namespace {

constexpr std::string_view RuleGlyph = "\xC4";

enum class Move { Up, Down, First, Last };

struct KeyMove {
  std::string_view key;
  Move move;
};

// The cursor keys, and the keypad's digits with Num Lock on.
constexpr std::array<KeyMove, 12> MoveKeys{{
    {keys::Up, Move::Up},       {"8", Move::Up},      {keys::Left, Move::Up},   {"4", Move::Up},
    {keys::Down, Move::Down},   {"2", Move::Down},    {keys::Right, Move::Down}, {"6", Move::Down},
    {keys::Home, Move::First},  {"7", Move::First},   {keys::End, Move::Last},   {"1", Move::Last},
}};

// The highlight after `key`: Up from the first title and Down from the last
// go round to the other end.
int MovedHighlight(std::string_view key, int selected, int count) {
  for (const KeyMove& action : MoveKeys) {
    if (key != action.key) continue;
    switch (action.move) {
      case Move::Up: --selected; break;
      case Move::Down: ++selected; break;
      case Move::First: selected = 1; break;
      case Move::Last: selected = count; break;
    }
    break;
  }
  if (selected > count) selected = 1;
  if (selected < 1) selected = count;
  return selected;
}

}  // namespace

void Reader::ArticleMenu() {
  const int count = index_.articleCount;
  state_.screenDrawn = true;
  DrawMenuScreen();
  menuWindow_ = windows_.WinOpen(MenuLeft(index_.longestTitle), MenuTop(count), MenuWidth(index_.longestTitle),
                                 MenuHeight(count), colors::Frame.foreground, colors::Frame.background);
  windows_.WinFrame(menuWindow_);
  SetColors(colors::Title);
  for (int i = 1; i <= count; ++i) windows_.WinPrint(menuWindow_, TitleInset, i, index_.titles[i]);
  ShowHighlight();
}

void Reader::MenuKey(std::string_view key) {
  // Enter on an empty menu's title 0 reads nothing.
  const bool read = key == keys::Enter && state_.selected >= 1;
  if (read || key == keys::Esc) {
    windows_.WinClose(menuWindow_);
    if (read) {
      ArticlePager(state_.selected);
    } else {
      ClearScreen(colors::Plain);
      place_ = {ReaderPlace::Kind::Cleared};
    }
    return;
  }
  state_.selected = MovedHighlight(key, state_.selected, index_.articleCount);
  ShowHighlight();
}

ScreenSpan Reader::TitleSpan(int title) const {
  const int from = MenuLeft(index_.longestTitle) + TitleInset;
  return {MenuTop(index_.articleCount) + title, from,
          from + static_cast<int>(index_.titles[static_cast<std::size_t>(title)].size()) - 1};
}

void Reader::DrawMenuScreen() {
  ClearScreen(colors::MenuScreen);
  SetColors(colors::Rule);
  DrawRule(TopRuleRow);
  DrawRule(BottomRuleRow);
  SetColors(colors::TitleLine);
  console_.Locate(TitleRow, 1);
  CenterLine(console_, MenuTitle);
}

void Reader::DrawRule(int row) {
  console_.Locate(row, 1);
  for (int i = 0; i < ScreenColumns; ++i) console_.Write(RuleGlyph);
}

// Repaints the title that had the highlight, then highlights the selected
// one; the menu then waits for a key.
void Reader::ShowHighlight() {
  SetColors(colors::Title);
  windows_.WinPrint(menuWindow_, TitleInset, state_.previous, index_.titles[state_.previous]);
  SetColors(colors::Highlight);
  windows_.WinPrint(menuWindow_, TitleInset, state_.selected, index_.titles[state_.selected]);
  state_.previous = state_.selected;
  // Braille displays and screen readers follow the cursor: rest it on the highlight.
  console_.SetAttention(MenuTop(index_.articleCount) + state_.selected,
                        MenuLeft(index_.longestTitle) + TitleInset);
  place_ = {ReaderPlace::Kind::Menu, 0, 0, state_.selected};
}

}  // namespace qel
