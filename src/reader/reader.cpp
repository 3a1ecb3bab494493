#include "reader/reader.h"

#include "base/failure.h"

namespace qel {

Reader::Reader(Console& console, NewsStore& store)
    : console_(console), windows_(console), file_(store) {}

void Reader::ReaderMainLoop() {
  windows_.WinClose(AllWindows);
  try {
    LoadIndex(index_, file_);
    state_.selected = 1;
    state_.previous = 1;
    for (;;) {
      state_.screenDrawn = true;
      if (ArticleMenu() == MenuOutcome::Quit) break;
      ArticlePager(state_.selected);
    }
  } catch (const Failure&) {
    // Whatever was in progress is abandoned, not unwound. A failure on the
    // error screen itself is not caught here: it is an internal error.
    DataErrorScreen();
  }
  ClearScreen(colors::Plain);
  EndProgram(ExitQuit);
}

void Reader::EndProgram(int status) {
  file_.Close();
  throw ProgramEnd{status};
}

std::string Reader::WaitForKey() {
  std::string key;
  while (key.empty()) key = console_.PollKey();
  return key;
}

void Reader::SetColors(Colors colors) { console_.SetColor(colors.foreground, colors.background); }

void Reader::ClearScreen(Colors colors) {
  console_.SetColor(colors.foreground, colors.background, 0);
  console_.Clear();
}

}  // namespace qel
