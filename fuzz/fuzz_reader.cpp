// Arbitrary bytes as the data file, from memory: the index loader and every
// article's lines through the file layer, then a whole session of the reader
// on a scripted terminal that opens and pages every article. Each either
// succeeds or raises the program's failure, never anything else; every frame
// is fit for a terminal, and libvterm fed the frames shows what the model
// holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "console/console.h"
#include "fake_terminal.h"
#include "frame_check.h"
#include "news/article_index.h"
#include "news/position_field.h"
#include "press/issue/headless.h"
#include "reader/reader.h"
#include "require.h"
#include "vterm_emulator.h"

namespace qel::fuzz {
namespace {

void CheckIndex(const ArticleIndex& index) {
  Require(index.articleCount >= 0 && index.articleCount <= MaxArticles, "article count in 0-15");
  std::size_t longest = 0;
  for (int k = 1; k <= index.articleCount; ++k) longest = std::max(longest, index.titles[k].size());
  Require(static_cast<std::size_t>(index.longestTitle) == longest, "longestTitle is the longest title");
  Require(index.titles[0].empty() && index.positions[0] == 0, "slot 0 is never written");
  for (int k = index.articleCount + 1; k <= MaxArticles; ++k) {
    Require(index.titles[k].empty() && index.positions[k] == 0, "slots past the count stay empty");
  }
}

// Reads one article to its end marker; a failure on the way is its own end.
void ReadArticle(NewsFile& file, float position) {
  try {
    file.Open();
    file.Position(RoundHalfEven(position));
    for (;;) {
      const std::string line = ReadLine(file);
      Require(line.size() <= MaxLineLength, "a line within the length limit");
      Require(line.find('\r') == std::string::npos, "no CR inside a line");
      if (line == "###") break;
    }
  } catch (const Failure&) {
  }
  file.Close();
}

// Every article through the file layer, when the index loads.
void ReadEveryArticle(const std::string& bytes) {
  MemoryNewsStore store(bytes);
  NewsFile file(store);
  ArticleIndex index;
  try {
    LoadIndex(index, file);
  } catch (const Failure&) {
    return;
  }
  Require(!file.IsOpen(), "the file is closed after the index load");
  CheckIndex(index);
  for (int k = 1; k <= index.articleCount; ++k) ReadArticle(file, index.positions[k]);
}

// Opens every article in turn and pages it to the end, then quits. Keys
// come one at a time, later than the Esc delay, so that every wait renders
// a frame.
void CheckSession(const std::string& bytes) {
  MemoryNewsStore store(bytes);
  FakeTerminal terminal;
  std::int64_t at = 0;
  for (std::string& key : EveryArticleKeys(store)) terminal.TypeAt(at += 30, std::move(key));
  Console console(terminal, bytes.size() % 2 == 0 ? ColorMode::Ansi16 : ColorMode::TrueColor);
  const ProgramEnd end = RunOnConsole(console, store);
  const int status = end.status;
  Require(status == ExitQuit || status == ExitDamaged, "the session ends by Esc or the error screen",
          std::to_string(status));
  // The shell's prompt starts at the top left of the cleared screen after
  // Esc, below the error window after the error screen.
  Require(end.row == (status == ExitQuit ? 1 : 13) && end.column == 1, "the prompt's place fits the end",
          std::to_string(end.row) + "," + std::to_string(end.column));
  console.Finish(end);

  VtermEmulator vt(ScreenRows, ScreenColumns);
  vt.Feed("\x1b[?7l");  // autowrap is off on the real terminal while the program runs
  for (const std::string& frame : terminal.Writes()) {
    const std::string fault = FrameFault(frame);
    Require(fault.empty(), "a frame fit for a terminal:", fault);
    vt.Feed(frame);
  }
  // From the prompt's place on, an end that erases leaves blanks in the
  // terminal's own colours for the shell; above it the model shows.
  const Screen& screen = console.screen();
  const int untilRow = end.eraseBelow ? end.row : ScreenRows + 1;
  const int untilColumn = end.eraseBelow ? end.column : 1;
  const std::string differences = vt.DifferencesFrom(screen, untilRow, untilColumn);
  Require(differences.empty(), "the terminal shows the model:", differences);
  if (end.eraseBelow) {
    const std::string left = vt.NotErasedFrom(end.row, end.column);
    Require(left.empty(), "the rows for the shell are erased:", left);
  }
  Require(vt.CursorRow() == end.row && vt.CursorColumn() == end.column,
          "the terminal's cursor ends where the shell's prompt is to start");
  Require(static_cast<std::uint64_t>(vt.Bells()) == screen.Bells(), "every bell rung, once");
}

}  // namespace
}  // namespace qel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qel::fuzz::ReadEveryArticle(bytes);
  qel::fuzz::CheckSession(bytes);
  return 0;
}
