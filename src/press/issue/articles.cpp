#include "press/issue/articles.h"

#include "news/position_field.h"

namespace qel {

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
