#include "reader/reader.h"

#include "base/failure.h"

namespace qel {

Reader::Reader(Console& console, NewsStore& store)
    : console_(console), windows_(console), file_(store) {}

ProgramEnd RunOnConsole(Console& console, NewsStore& store) {
  Reader reader(console, store);
  try {
    return reader.Run();
  } catch (const ProgramEnd& end) {
    return end;
  }
}

ProgramEnd Reader::Run() {
  windows_.WinClose(AllWindows);
  try {
    LoadIndex(index_, file_);
    ReaderMainLoop();
  } catch (const Failure&) {
    // Whatever was in progress is abandoned, not unwound. A failure on the
    // error screen itself is not caught here: it is an internal error.
    return DataErrorScreen();
  }
  ClearScreen(colors::Plain);
  return EndProgram({ExitQuit, 1, 1, false});
}

void Reader::ReaderMainLoop() {
  state_.selected = 1;
  state_.previous = 1;
  for (;;) {
    state_.screenDrawn = true;
    if (ArticleMenu() == MenuOutcome::Quit) return;
    ArticlePager(state_.selected);
  }
}

ProgramEnd Reader::EndProgram(const ProgramEnd& end) {
  file_.Close();
  return end;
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
