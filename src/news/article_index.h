#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "news/news_file.h"

namespace qel {

inline constexpr int MaxArticles = 15;

struct ArticleIndex {
  std::array<std::string, MaxArticles + 1> titles{};  // slot 0 never written
  std::array<float, MaxArticles + 1> positions{};
  int articleCount = 0;
  int longestTitle = 0;
};

// Checks that the data file exists and is not empty, then reads its index
// section into `index`. Raises qel::Failure when the file is missing, empty
// or damaged (a sixteenth entry included); the file is closed on return.
void LoadIndex(ArticleIndex& index, NewsFile& file);

// The steps of LoadIndex, for tools that check a data file line by line
// and report every problem rather than the first.

// The text-reading check LoadIndex begins with: raises qel::Failure when
// the file cannot be opened, or is empty or holds only blanks before its
// end (a Ctrl-Z counting as the end). The file is closed on return.
void CheckNotEmpty(NewsFile& file);

// What LoadIndex makes of one line of the index section.
enum class IndexLineKind { End, Skipped, Entry };
IndexLineKind KindOfIndexLine(std::string_view line);

// An entry line ends in a separator and a five-character position field;
// a shorter line raises the failure.
inline constexpr std::size_t ShortestEntryLine = 6;
// The title and the position field of an entry line of at least
// ShortestEntryLine characters.
std::string_view EntryTitle(std::string_view line);
std::string_view EntryPositionField(std::string_view line);

}  // namespace qel
