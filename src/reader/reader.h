#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "layout/window_table.h"
#include "news/article_index.h"
#include "news/news_file.h"
#include "reader/colors.h"

namespace qel {

struct ReaderState {
  int selected = 0;  // the highlighted title
  int previous = 0;  // the title that shows the highlight on the screen now
  // The menu has begun to draw: from then on the error screen clears the
  // screen first, since it would otherwise sit on half a menu.
  bool screenDrawn = false;
};

// The exit statuses of the program's own ends.
inline constexpr int ExitQuit = 0;
inline constexpr int ExitDamaged = 1;
inline constexpr int ExitInternalError = 2;

// The menu's title line, and the pager's prompts on row 25: at a page
// break, and at the article's end.
inline constexpr std::string_view MenuTitle = "Q.E.L. Newsletter #1 -- 6/15/91";
inline constexpr std::string_view PagingPrompt = "ESC to abort, Any key for Next Screen";
inline constexpr std::string_view FinishPrompt = "File Finished -- Hit Any Key";

// Where the reader is: at a wait for a key (the menu, a page break, the
// finish prompt) or at one of its ends.
struct ReaderPlace {
  enum class Kind { Starting, Menu, Page, Finish, Cleared, Damaged };
  Kind kind = Kind::Starting;
  int article = 0;    // Page, Finish: the article shown
  int page = 0;       // Page: the page that waits, from 1
  int highlight = 0;  // Menu: the highlighted title
  bool operator==(const ReaderPlace&) const = default;
};

// Cells of one row from column `from` to `to`; none when to < from.
struct ScreenSpan {
  int row = 0;
  int from = 0;
  int to = -1;
  bool operator==(const ScreenSpan&) const = default;
};

// The application: the three records and the procedures over them.
class Reader {
 public:
  Reader(Console& console, NewsStore& store);

  // The index, then the menu and the pager in turn until Esc. Returns the
  // reader's own ends: ExitQuit after Esc, with the prompt's place at the
  // top left of the cleared screen; ExitDamaged after the error screen,
  // with it below the window. The ends the console detects (a signal, the
  // terminal gone) pass through as ProgramEnd; a failure raised on the
  // error screen itself passes through as qel::Failure.
  ProgramEnd Run();

  // The reader a key at a time, for a tool that drives it headless: Start
  // runs it to its first wait for a key, Press from one wait to the next.
  // Each gives the reader's end once it has one. Run is Start, then Press
  // with each key the console gives.
  std::optional<ProgramEnd> Start();
  std::optional<ProgramEnd> Press(std::string_view key);

  // A copy of `other` at its wait, onto `console`, whose screen the caller
  // has made `other`'s: the same record, place and place in the file.
  Reader(Console& console, const Reader& other);
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // What the reader says of itself at each wait, for whoever drives it
  // headless: nothing there reads the screen back to find out.
  const ReaderPlace& place() const { return place_; }
  const ReaderState& state() const { return state_; }
  const ArticleIndex& index() const { return index_; }
  // Where title `title` (1 to the index's count) stands in the menu.
  ScreenSpan TitleSpan(int title) const;
  // Where the paging prompt's "ESC" stands, which ends the article.
  ScreenSpan EscapeSpan() const;

 private:
  struct Page {
    int lines = 0;       // read onto the screen, the end marker included
    bool ended = false;  // the last line read was the end marker
  };

  // The failure route around one step: the error screen's end for a
  // failure, the quit's end after Esc in the menu.
  template <typename Step>
  std::optional<ProgramEnd> Guarded(Step step);
  // The main loop, a key at a time: the menu, the pager on Enter, the menu
  // again after the finish prompt, until Esc.
  void ReaderMainLoop(std::string_view key);
  void ArticleMenu();
  void MenuKey(std::string_view key);
  void DrawMenuScreen();
  void DrawRule(int row);
  void ShowHighlight();
  void ArticlePager(int article);
  // Pages until one waits for a key or the article ends.
  void NextPage();
  void PageKey(std::string_view key);
  void FinishArticle();
  Page ShowPage(bool firstPage);
  void ShowPrompt(std::string_view prompt);
  ProgramEnd DataErrorScreen();
  // The shell's prompt will start where `end` says.
  ProgramEnd EndProgram(const ProgramEnd& end);
  std::string WaitForKey();
  void SetColors(Colors colors);
  // Clears the screen in `colors`, the border black.
  void ClearScreen(Colors colors);

  Console& console_;
  WindowTable windows_;
  ArticleIndex index_;
  ReaderState state_;
  NewsFile file_;
  ReaderPlace place_;
  WindowHandle menuWindow_ = 0;  // while the menu is shown
  bool pageEnded_ = false;       // at a page break: its last line was the end marker
};

// A reader over `store` on `console`, run to its end: its exit status, from
// its own ends or from the console's (128 + the signal, 129 when the
// terminal is gone), and where the shell's prompt goes. A failure the
// reader does not catch propagates.
ProgramEnd RunOnConsole(Console& console, NewsStore& store);

}  // namespace qel
