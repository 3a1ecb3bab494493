#pragma once

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "news/news_file.h"

namespace qel {

// The keys the web edition tells apart, as the bytes a terminal sends for
// them. Every other key acts as WebOtherKey does.
inline constexpr std::array<std::string_view, 15> WebKeys = {
    "\x1b[A", "\x1b[B", "\x1b[D", "\x1b[C",  // Up Down Left Right
    "8",      "2",      "4",      "6",       // keypad Up Down Left Right
    "\x1b[H", "\x1b[F", "7",      "1",       // Home End, keypad Home End
    "\r",     "\x1b",   " ",                 // Enter Esc, and any other key
};
inline constexpr int WebKeyCount = static_cast<int>(WebKeys.size());
inline constexpr int WebHomeKey = 8;
inline constexpr int WebDownKey = 1;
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
};

// Every state the reader reaches from its start, found by running the
// reader itself: no rule of the menu or the pager is written twice.
struct WebMachine {
  std::vector<Screen> screens;  // no two alike
  std::vector<WebState> states;
  int initial = 0;              // the first menu
  int cleared = -1;             // -1 while no Esc quit the reader

  int Walk(int from, std::initializer_list<int> keys) const;
};

// Drives the reader over `store` headless until every key has been tried
// in every state it reaches. The store must hold an issue that check
// passes: a failure of the reader propagates as a ToolError.
WebMachine ExploreReader(NewsStore& store);

}  // namespace qel
