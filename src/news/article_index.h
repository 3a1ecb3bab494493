#pragma once

#include <array>
#include <string>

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

}  // namespace qel
