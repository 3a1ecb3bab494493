#include "reader/reader.h"

#include "base/failure.h"

namespace qel {

Reader::Reader(Console& console, NewsStore& store)
    : console_(console), windows_(console), file_(store) {}

void Reader::ReaderMainLoop() {
  windows_.WinClose(AllWindows);
  state_.inMainLoop = 0;
  try {
    LoadIndex();
    state_.selected = 1;
    state_.previous = 1;
    for (;;) {
      state_.inMainLoop = 1;
      ArticleMenu();
      if (state_.choice <= 0) break;
      ArticlePager(state_.choice);
    }
  } catch (const Failure&) {
    if (!route_.armed) throw;
    // Whatever was in progress is abandoned, not unwound.
    DataErrorScreen();
  }
  console_.SetColor(7, 0, 0);
  console_.Clear();
  EndProgram(ExitQuit, 1, 1);
}

void Reader::LoadIndex() {
  route_.armed = true;
  qel::LoadIndex(index_, file_);
}

void Reader::EndProgram(int status, int row, int column) {
  file_.Close();
  throw ProgramEnd{status, row, column};
}

std::string Reader::WaitForKey() {
  std::string key;
  while (key.empty()) key = console_.PollKey();
  return key;
}

}  // namespace qel
