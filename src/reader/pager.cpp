#include <string_view>

#include "console/keys.h"
#include "layout/lines.h"
#include "news/position_field.h"
#include "reader/geometry.h"
#include "reader/reader.h"

namespace qel {

void Reader::ArticlePager(int article) {
  place_ = {ReaderPlace::Kind::Page, article};
  file_.Open();
  file_.Position(RoundHalfEven(index_.positions[article]));
  ShowPrompt(PagingPrompt);
  ClearBody(console_);
  NextPage();
}

// A full page waits for a key, even when its last line was the end marker.
void Reader::NextPage() {
  const Page page = ShowPage(place_.page == 0);
  ++place_.page;
  pageEnded_ = page.ended;
  if (page.lines < PageLines) FinishArticle();
}

void Reader::PageKey(std::string_view key) {
  ClearBody(console_);
  if (pageEnded_ || key == keys::Esc) {
    FinishArticle();
  } else {
    NextPage();
  }
}

void Reader::FinishArticle() {
  file_.Close();
  ShowPrompt(FinishPrompt);
  place_ = {ReaderPlace::Kind::Finish, place_.article};
}

ScreenSpan Reader::EscapeSpan() const {
  const int from = CenteredColumn(PagingPrompt) + static_cast<int>(PagingPrompt.find("ESC"));
  return {PromptRow, from, from + 2};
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
