#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "news/article_index.h"

namespace qel {

// Title `number` of `titles` as the menu draws it, longestTitle giving the
// window: where it starts, where the reader's cursor stops after it (a tab
// runs to the next tab stop of the screen, a bell takes no cell), and the
// cells of its row from its start up to there or the row's end, in code
// page 437, a blank for each cell a tab passes over.
struct DrawnTitle {
  int row = 0;
  int from = 0;
  int cursorRow = 0;
  int cursorColumn = 0;
  std::string cells;
};
DrawnTitle DrawMenuTitle(int titles, int longestTitle, int number, std::string_view title);

// Whether the pager, writing the article's line `index` (from 0) on the
// row it gives that line, wraps it past row 24, so that rows 1 to 24 scroll
// up (row 25, the prompt's, stays). `cp437` is the line as the data file
// holds it.
bool ScrollsTheScreen(std::string_view cp437, std::int64_t index);
// What the reader then shows, for the warnings of build and check.
inline constexpr std::string_view ScrollsTheScreenText =
    "the screen has 80: the line wraps onto the rows below and past row 24, so rows 1 to 24 scroll up, "
    "the title line at the top leaving the screen first, then the article's first line and the rule";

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
