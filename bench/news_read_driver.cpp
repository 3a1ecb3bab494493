// Loads the index of a sample issue on disk and reads its 10 MB article
// once, for counting system calls: strace -c -e trace=pread64 news_read_driver
#include <cstdio>

#include "news/article_index.h"
#include "news/news_file.h"
#include "news/position_field.h"
#include "sample_issue.h"
#include "temp_dir.h"

int main() {
  const std::string article = qel::bench::LongArticle(10 * 1024 * 1024);
  const qel::TempDir dir("NEWS0001.QEL", qel::bench::SampleIssue(article));
  qel::DiskNewsStore store(dir.Path());
  qel::NewsFile file(store);
  qel::ArticleIndex index;
  qel::LoadIndex(index, file);
  file.Open();
  file.Position(qel::RoundHalfEven(index.positions[1]));
  std::size_t lines = 0;
  while (qel::ReadLine(file) != "###") ++lines;
  file.Close();
  std::printf("%d entries, %zu lines, %zu bytes in the article\n", index.articleCount, lines,
              article.size());
}
