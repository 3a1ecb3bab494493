/*
 * Reads an issue's index and articles the way the reader does, and replays drawing on a scratch
 * Screen to find where a menu title ends and whether a body line scrolls.
 */
#include "press/issue/articles.h"

#include <algorithm>

#include "console/screen.h"
#include "news/position_field.h"
#include "layout/lines.h"
#include "reader/geometry.h"

namespace qel {

DrawnTitle DrawMenuTitle(int titles, int longestTitle, int number, std::string_view title) {
  Screen screen;
  DrawnTitle drawn;
  drawn.row = MenuTop(titles) + number;
  drawn.from = MenuLeft(longestTitle) + TitleInset;
  screen.Locate(drawn.row, drawn.from);
  screen.Write(title);
  drawn.cursorRow = screen.CursorRow();
  drawn.cursorColumn = screen.CursorColumn();
  // Cells are taken only from the title's own row: once the cursor has wrapped to a later row, the
  // copy runs to the row's last column.
  const int end = drawn.cursorRow == drawn.row ? std::min(drawn.cursorColumn, ScreenColumns + 1) : ScreenColumns + 1;
  for (int column = drawn.from; column < end; ++column) drawn.cells += static_cast<char>(screen.At(drawn.row, column).ch);
  return drawn;
}

bool ScrollsTheScreen(std::string_view cp437, std::int64_t index) {
  // Line 1 goes over the top rule, lines 2 to 21 below the blank row 3,
  // and every later page's 21 lines on rows 3 to 23.
  const std::int64_t onPage = index < PageLines ? index : (index - PageLines) % PageLines;
  const int row = index == 0 ? FirstLineRow : BodyTopRow + static_cast<int>(onPage);
  Screen screen;
  screen.Locate(1, 1);
  screen.Write("*");
  screen.Locate(row, 1);
  screen.Write(cp437);
  // The star put in the top-left cell is gone only when the line wrapped past row 24 and the
  // screen scrolled up.
  return screen.At(1, 1).ch != '*';
}

ArticleIndex LoadIssueIndex(NewsStore& store) {
  NewsFile file(store);
  ArticleIndex index;
  LoadIndex(index, file);
  return index;
}

void ReadArticleLines(NewsStore& store, float position, const std::function<void(const std::string&)>& take) {
  NewsFile file(store);
  file.Open();
  file.Position(RoundHalfEven(position));
  for (std::string line = ReadLine(file); line != EndMarker; line = ReadLine(file)) take(line);
}

std::int64_t CountArticleLines(NewsStore& store, float position) {
  std::int64_t count = 0;
  ReadArticleLines(store, position, [&count](const std::string&) { ++count; });
  return count;
}

std::vector<std::string> ReadArticle(NewsStore& store, float position) {
  std::vector<std::string> lines;
  ReadArticleLines(store, position, [&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

}  // namespace qel
