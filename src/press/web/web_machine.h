#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "news/news_file.h"
#include "reader/reader.h"

namespace qel {

// A key the web edition tells apart: the key string the reader acts on,
// the bytes a terminal sends for it, and the browser's name for it
// (KeyboardEvent.key), which the page's script is given with its number.
struct WebKey {
  std::string_view key;
  std::string_view typed;
  std::string_view browser;
};

// The keys the web edition tells apart, numbered by their place here: the
// one list of them, which the page's data carries to its script. Every
// other key acts as WebOtherKey does.
inline constexpr std::array<WebKey, 15> WebKeys{{
    {keys::Up, keys::xterm::Up, "ArrowUp"},
    {keys::Down, keys::xterm::Down, "ArrowDown"},
    {keys::Left, keys::xterm::Left, "ArrowLeft"},
    {keys::Right, keys::xterm::Right, "ArrowRight"},
    {"8", "8", "8"},  // keypad Up, Down, Left, Right
    {"2", "2", "2"},
    {"4", "4", "4"},
    {"6", "6", "6"},
    {keys::Home, keys::xterm::Home, "Home"},
    {keys::End, keys::xterm::End, "End"},
    {"7", "7", "7"},  // keypad Home, End
    {"1", "1", "1"},
    {keys::Enter, keys::xterm::Enter, "Enter"},
    {keys::Esc, keys::xterm::Esc, "Escape"},
    {" ", " ", ""},  // any other key
}};
inline constexpr int WebKeyCount = static_cast<int>(WebKeys.size());
inline constexpr int WebUpKey = 0;
inline constexpr int WebDownKey = 1;
inline constexpr int WebHomeKey = 8;
inline constexpr int WebEndKey = 9;
inline constexpr int WebEnterKey = 12;
inline constexpr int WebEscKey = 13;
inline constexpr int WebOtherKey = 14;

// One place where the reader waits for a key, and where each key takes it.
struct WebState {
  // Cleared: the screen the reader leaves after Esc in the menu; any key
  // starts it again.
  enum class Kind { Menu, Page, Finish, Cleared };
  Kind kind;
  int screen;     // index into WebMachine::screens
  int article;    // Page, Finish: the article shown
  int page;       // Page: from 1
  int highlight;  // Menu: the highlighted title
  std::array<int, WebKeyCount> next;  // the state each key leads to
  ScreenSpan escape{};                // Page: the prompt's "ESC", which ends the article
};

// Every state the reader reaches from its start, found by running the
// reader itself: no rule of the menu or the pager is written twice.
// States are numbered in the order a breadth-first search from the first
// menu meets them, keys tried in WebKeys order.
struct WebMachine {
  std::vector<Screen> screens;  // no two alike
  std::vector<WebState> states;
  std::vector<ScreenSpan> titles;  // where each title stands in the menu
  int initial = 0;                 // the first menu
  int cleared = -1;                // -1 while no Esc quit the reader

  // The state `keys` (numbers in WebKeys) lead to from `from`.
  int Follow(int from, std::initializer_list<int> keys) const;
};

// Told now and then how many states have been found.
using ExploreProgress = std::function<void(std::size_t states)>;

// The most states an issue of `textBytes` bytes of titles and articles
// can give, unless codes that move the cursor or clear the screen make
// what each visit leaves behind differ from the last: every page, menu
// and finish prompt, reached after any highlight, fits with room to spare.
std::size_t StatesBound(std::size_t textBytes);

// Tries every key once in every state the reader reaches, from a copy of
// the reader at that state's wait. The store must hold an issue that check
// passes: a failure of the reader propagates as a ToolError, and so does
// finding more than `maxStates` states, which no web page could hold.
WebMachine ExploreReader(NewsStore& store, const ExploreProgress& progress, std::size_t maxStates);

}  // namespace qel
