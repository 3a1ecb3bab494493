#include <string_view>

#include "console/keys.h"
#include "layout/lines.h"
#include "news/position_field.h"
#include "reader/geometry.h"
#include "reader/reader.h"

namespace qel {
namespace {

constexpr std::string_view PagingPrompt = "ESC to abort, Any key for Next Screen";
constexpr std::string_view FinishPrompt = "File Finished -- Hit Any Key";

}  // namespace

void Reader::ArticlePager(int article) {
  file_.Open();
  file_.Position(RoundHalfEven(index_.positions[article]));
  ShowPrompt(PagingPrompt);
  ClearBody(console_);

  for (bool firstPage = true;; firstPage = false) {
    const Page page = ShowPage(firstPage);
    std::string key;
    // A full page waits even when its last line was the end marker.
    if (page.lines == PageLines) {
      key = WaitForKey();
      ClearBody(console_);
    }
    if (page.ended || key == keys::Esc) break;
  }

  file_.Close();
  ShowPrompt(FinishPrompt);
  WaitForKey();
}

// Reads lines onto the body until a page is full or the end marker comes.
// Each line is written whole: a long one wraps as the console wraps it.
Reader::Page Reader::ShowPage(bool firstPage) {
  Page page;
  while (page.lines < PageLines && !page.ended) {
    const std::string line = ReadLine(file_);
    ++page.lines;
    const bool articleFirstLine = firstPage && page.lines == 1;
    console_.Locate(articleFirstLine ? FirstLineRow : BodyTopRow + page.lines - 1, 1);
    page.ended = line == EndMarker;
    if (!page.ended) console_.Write(line);
  }
  return page;
}

// A prompt centred on row 25 over the whole row, the terminal's cursor
// resting at its start for braille displays and screen readers.
void Reader::ShowPrompt(std::string_view prompt) {
  SetColors(colors::Prompt);
  console_.Locate(PromptRow, 1);
  CenterLine(console_, prompt);
  console_.SetAttention(PromptRow, CenteredColumn(prompt));
}

}  // namespace qel
