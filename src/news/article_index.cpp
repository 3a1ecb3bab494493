/*
 * Builds the article index from the data file's first section. After CheckNotEmpty, LoadIndex
 * reopens the file and reads CR-ended lines until an empty one. It skips EndMarker lines and turns
 * every other line into a title and a position in slots 1 to MaxArticles, while longestTitle
 * tracks the widest title.
 */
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
constexpr std::size_t FieldLength = 5;

void AddEntry(ArticleIndex& index, std::string_view line, int lineNumber) {
  const std::string where = "index line " + std::to_string(lineNumber);
  // Checked before the count grows: with 15 entries stored, the sixteenth raises the failure and
  // the count stays 15.
  if (index.articleCount == MaxArticles) throw Failure(where + " is a sixteenth entry");
  if (line.size() < ShortestEntryLine) throw Failure(where + " is too short");
  // Pre-increment, so the first entry lands in slot 1.
  const int k = ++index.articleCount;
  index.titles[k] = EntryTitle(line);
  index.longestTitle = std::max(index.longestTitle, static_cast<int>(index.titles[k].size()));
  // A 10-character line gives a 4-character title and its last 5 characters as the field; the
  // character between them is the separator and is dropped.
  index.positions[k] = ReadPositionField(EntryPositionField(line));
}

}  // namespace

// Text reading of the first item: it fails only when the end of the file
// (or a Ctrl-Z) comes before any character other than a blank.
void CheckNotEmpty(NewsFile& file) {
  file.Open();
  std::optional<std::uint8_t> byte = file.NextByte();
  while (byte && *byte == Blank) byte = file.NextByte();
  // A Ctrl-Z after only blanks counts as empty too.
  if (!byte || *byte == CtrlZ) throw Failure("the data file is empty");
  file.Close();
}

IndexLineKind KindOfIndexLine(std::string_view line) {
  // Only an empty line ends the section, since ReadLine raises for a line with no CR.
  if (line.empty()) return IndexLineKind::End;
  return line == EndMarker ? IndexLineKind::Skipped : IndexLineKind::Entry;
}

std::string_view EntryTitle(std::string_view line) { return line.substr(0, line.size() - ShortestEntryLine); }

std::string_view EntryPositionField(std::string_view line) { return line.substr(line.size() - FieldLength); }

void LoadIndex(ArticleIndex& index, NewsFile& file) {
  CheckNotEmpty(file);
  file.Open();
  index.articleCount = 0;
  index.longestTitle = 0;
  // Skipped lines are counted as well, so the numbers in messages match the file's lines.
  for (int lineNumber = 1;; ++lineNumber) {
    const std::string line = ReadLine(file);
    const IndexLineKind kind = KindOfIndexLine(line);
    if (kind == IndexLineKind::End) break;
    if (kind == IndexLineKind::Entry) AddEntry(index, line, lineNumber);
  }
  file.Close();
}

}  // namespace qel
