/*
 * Builds an issue's web edition. It reads every article's title and lines from the index, and sums
 * their sizes to bound how many reader states may be explored. It then hands both to WebPage.
 */
#include "press/web/web.h"

#include <vector>

#include "press/issue/articles.h"
#include "press/issue/check.h"
#include "press/web/web_machine.h"
#include "press/web/web_page.h"

namespace qel {

std::string WebEdition(NewsStore& store, const ExploreProgress& progress) {
  const ArticleIndex index = LoadIssueIndex(store);
  std::vector<WebArticle> articles;
  // Each title and line counts its bytes plus two. A 10-byte title and three 20-byte lines give 12
  // + 66 = 78, and StatesBound(78) = 5000 + 39 = 5039.
  std::size_t textBytes = 0;
  for (int k = 1; k <= index.articleCount; ++k) {
    articles.push_back({index.titles[k], ReadArticle(store, index.positions[k])});
    textBytes += articles.back().title.size() + 2;
    for (const std::string& line : articles.back().lines) textBytes += line.size() + 2;
  }
  return WebPage(ExploreReader(store, progress, StatesBound(textBytes)), articles);
}

}  // namespace qel
