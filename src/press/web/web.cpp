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
  for (int k = 1; k <= index.articleCount; ++k) {
    articles.push_back({index.titles[k], ReadArticle(store, index.positions[k])});
  }
  return WebPage(ExploreReader(store, progress), articles);
}

}  // namespace qel
