#pragma once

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

// The pager's prompts on row 25: at a page break, and at the article's end.
inline constexpr std::string_view PagingPrompt = "ESC to abort, Any key for Next Screen";
inline constexpr std::string_view FinishPrompt = "File Finished -- Hit Any Key";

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

  // What the reader holds while it waits for a key, for a tool that
  // drives it headless and must tell its places apart.
  const ReaderState& state() const { return state_; }

 private:
  enum class MenuOutcome { Read, Quit };
  struct Page {
    int lines = 0;       // read onto the screen, the end marker included
    bool ended = false;  // the last line read was the end marker
  };

  // Returns after Esc in the menu.
  void ReaderMainLoop();
  MenuOutcome ArticleMenu();
  void DrawMenuScreen();
  void DrawRule(int row);
  void ShowHighlight(WindowHandle handle);
  void ArticlePager(int article);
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
};

// A reader over `store` on `console`, run to its end: its exit status, from
// its own ends or from the console's (128 + the signal, 129 when the
// terminal is gone), and where the shell's prompt goes. A failure the
// reader does not catch propagates.
ProgramEnd RunOnConsole(Console& console, NewsStore& store);

}  // namespace qel
