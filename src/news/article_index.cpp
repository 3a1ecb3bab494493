#include "news/article_index.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/failure.h"
#include "news/position_field.h"

namespace qel {
namespace {

constexpr std::uint8_t Blank = 32;
constexpr std::uint8_t CtrlZ = 26;  // the end of the file for text reading
constexpr std::string_view EndMarker = "###";
// An index line ends in one separator character and a five-character position.
constexpr std::size_t FieldLength = 5;
constexpr std::size_t TailLength = FieldLength + 1;

// Text reading of the first item: it fails only when the end of the file
// (or a Ctrl-Z) comes before any character other than a blank.
void CheckNotEmpty(NewsFile& file) {
  file.Open();
  std::optional<std::uint8_t> byte = file.NextByte();
  while (byte && *byte == Blank) byte = file.NextByte();
  if (!byte || *byte == CtrlZ) throw Failure("the data file is empty");
  file.Close();
}

void AddEntry(ArticleIndex& index, const std::string& line, int lineNumber) {
  const std::string where = "index line " + std::to_string(lineNumber);
  if (index.articleCount == MaxArticles) throw Failure(where + " is a sixteenth entry");
  if (line.size() < TailLength) throw Failure(where + " is too short");
  const int k = ++index.articleCount;
  index.titles[k] = line.substr(0, line.size() - TailLength);
  index.longestTitle = std::max(index.longestTitle, static_cast<int>(index.titles[k].size()));
  index.positions[k] = ReadPositionField(std::string_view(line).substr(line.size() - FieldLength));
}

}  // namespace

void LoadIndex(ArticleIndex& index, NewsFile& file) {
  CheckNotEmpty(file);
  file.Open();
  index.articleCount = 0;
  index.longestTitle = 0;
  for (int lineNumber = 1;; ++lineNumber) {
    const std::string line = ReadLine(file);
    if (line.empty()) break;
    if (line != EndMarker) AddEntry(index, line, lineNumber);
  }
  file.Close();
}

}  // namespace qel
