#pragma once

#include "console/console.h"
#include "layout/window_table.h"
#include "news/article_index.h"
#include "news/news_file.h"

namespace qel {

struct ReaderState {
  int selected = 0;
  int previous = 0;
  int choice = 0;
  int inMainLoop = 0;
};

// The exit statuses of the program's own ends.
inline constexpr int ExitQuit = 0;
inline constexpr int ExitDamaged = 1;
inline constexpr int ExitInternalError = 2;

// The application: the three records and the procedures over them. Every
// end of the program leaves ReaderMainLoop as a ProgramEnd.
class Reader {
 public:
  Reader(Console& console, NewsStore& store);

  // Never returns normally: throws ProgramEnd with the exit status, or an
  // internal error (a failure raised before the route is armed or while the
  // error screen runs).
  [[noreturn]] void ReaderMainLoop();

  const ReaderState& state() const { return state_; }
  const ArticleIndex& index() const { return index_; }

 private:
  struct FailureRoute {
    bool armed = false;
  };

  void LoadIndex();
  void ArticleMenu();
  void ArticlePager(int slot);
  [[noreturn]] void DataErrorScreen();
  // The shell's prompt will start at (row, column).
  [[noreturn]] void EndProgram(int status, int row, int column);
  std::string WaitForKey();

  Console& console_;
  WindowTable windows_;
  ArticleIndex index_;
  ReaderState state_;
  NewsFile file_;
  FailureRoute route_;
};

}  // namespace qel
