#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "news/article_index.h"

namespace qel {

// The index as the reader loads it. Raises qel::Failure as LoadIndex does.
ArticleIndex LoadIssueIndex(NewsStore& store);

// Each line of the article at `position` as the pager reads it, up to its
// "###", handed to `take` as it is read: one line in memory at a time.
// Raises qel::Failure where the reader would fail.
void ReadArticleLines(NewsStore& store, float position, const std::function<void(const std::string&)>& take);

// The article's lines, read as ReadArticleLines reads them.
std::int64_t CountArticleLines(NewsStore& store, float position);
std::vector<std::string> ReadArticle(NewsStore& store, float position);

}  // namespace qel
