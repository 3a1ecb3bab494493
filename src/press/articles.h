#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "news/article_index.h"

namespace qel {

// The index as the reader loads it. Raises qel::Failure as LoadIndex does.
ArticleIndex LoadIssueIndex(NewsStore& store);

// The lines of the article at `position` as the pager reads them, up to
// its "###". Raises qel::Failure where the reader would fail.
std::vector<std::string> ReadArticle(NewsStore& store, float position);

}  // namespace qel
