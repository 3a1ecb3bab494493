#include "reader/reader.h"

#include <stdexcept>

#include "base/failure.h"
#include "console/keys.h"

namespace qel {

Reader::Reader(Console& console, NewsStore& store)
    : console_(console), windows_(console), file_(store) {}

Reader::Reader(Console& console, const Reader& other)
    : console_(console),
      windows_(console, other.windows_),
      index_(other.index_),
      state_(other.state_),
      file_(other.file_),
      place_(other.place_),
      menuWindow_(other.menuWindow_),
      pageEnded_(other.pageEnded_) {}

ProgramEnd RunOnConsole(Console& console, NewsStore& store) {
  Reader reader(console, store);
  try {
    return reader.Run();
  } catch (const ProgramEnd& end) {
    return end;
  }
}

ProgramEnd Reader::Run() {
  std::optional<ProgramEnd> end = Start();
  while (!end) end = Press(WaitForKey());
  return *end;
}

std::optional<ProgramEnd> Reader::Start() {
  windows_.WinClose(AllWindows);
  return Guarded([this] {
    LoadIndex(index_, file_);
    state_.selected = 1;
    state_.previous = 1;
    ArticleMenu();
  });
}

std::optional<ProgramEnd> Reader::Press(std::string_view key) {
  return Guarded([this, key] { ReaderMainLoop(key); });
}

template <typename Step>
std::optional<ProgramEnd> Reader::Guarded(Step step) {
  try {
    step();
  } catch (const Failure&) {
    // Whatever was in progress is abandoned, not unwound. A failure on the
    // error screen itself is not caught here: it is an internal error.
    return DataErrorScreen();
  }
  if (place_.kind != ReaderPlace::Kind::Cleared) return std::nullopt;
  // The screen is all the reader's own: nothing of the terminal's to keep.
  return EndProgram({ExitQuit, 1, 1, false});
}

void Reader::ReaderMainLoop(std::string_view key) {
  switch (place_.kind) {
    case ReaderPlace::Kind::Menu: MenuKey(key); break;
    case ReaderPlace::Kind::Page: PageKey(key); break;
    // Any key leaves the finish prompt, back to the menu.
    case ReaderPlace::Kind::Finish: ArticleMenu(); break;
    default: throw std::logic_error("a key given to a reader that does not wait for one");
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
