/*
 * Gives the issue index and an article's lines, opening a fresh NewsFile on the store for each
 * call; ReadArticle rounds the stored position half-to-even and reads lines until EndMarker.
 */
#include "press/articles.h"

#include "news/position_field.h"

namespace qel {

ArticleIndex LoadIssueIndex(NewsStore& store) {
  NewsFile file(store);
  ArticleIndex index;
  LoadIndex(index, file);
  return index;
}

std::vector<std::string> ReadArticle(NewsStore& store, float position) {
  NewsFile file(store);
  file.Open();
  file.Position(RoundHalfEven(position));
  std::vector<std::string> lines;
  for (std::string line = ReadLine(file); line != EndMarker; line = ReadLine(file)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace qel
