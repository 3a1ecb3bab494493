#include <string_view>

#include "layout/lines.h"
#include "news/position_field.h"
#include "reader/reader.h"

namespace qel {
namespace {

constexpr int PageLines = 21;
constexpr std::string_view PagingPrompt = "ESC to abort, Any key for Next Screen";
constexpr std::string_view FinishPrompt = "File Finished -- Hit Any Key";
constexpr std::string_view EscKey = "\x1b";

// Where a prompt centred from column 1 begins, for the resting cursor.
int PromptColumn(std::string_view prompt) { return 41 - static_cast<int>(prompt.size() / 2); }

}  // namespace

void Reader::ArticlePager(int slot) {
  route_.armed = true;
  file_.Open();
  file_.Position(RoundHalfEven(index_.positions[slot]));
  console_.SetColor(14, 1);
  console_.Locate(25, 1);
  CenterLine(console_, PagingPrompt);
  ClearBody(console_);
  console_.SetAttention(25, PromptColumn(PagingPrompt));
  bool firstLinePlaced = false;

  bool over = false;
  while (!over) {
    int counter = 1;
    bool endSeen = false;
    do {
      const std::string line = ReadLine(file_);
      if (!firstLinePlaced) {
        console_.Locate(2, 1);
        firstLinePlaced = true;
      } else {
        console_.Locate(counter + 2, 1);
      }
      endSeen = line == EndMarker;
      if (!endSeen) console_.Write(line);
      ++counter;
    } while (!endSeen && counter <= PageLines);

    std::string key;
    if (counter > PageLines) {
      key = WaitForKey();
      ClearBody(console_);
    }
    over = endSeen || key == EscKey;
  }

  file_.Close();
  console_.Locate(25, 1);
  console_.SetColor(14, 1);
  CenterLine(console_, FinishPrompt);
  console_.SetAttention(25, PromptColumn(FinishPrompt));
  WaitForKey();
}

}  // namespace qel
