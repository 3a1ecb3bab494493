// Index loading and article reading from a real file on disk.
#include <benchmark/benchmark.h>

#include "news/article_index.h"
#include "news/news_file.h"
#include "news/position_field.h"
#include "sample_issue.h"
#include "temp_dir.h"

namespace qel {
namespace {

// 10 * 1024 * 1024 = 10485760; LongArticle stops at the first whole line past this size and then
// adds the end marker.
constexpr std::size_t ArticleBytes = 10 * 1024 * 1024;

const std::string& Article() {
  // A function-local static is built once on first use and shared by both benchmarks, so building
  // it is never timed.
  static const std::string article = bench::LongArticle(ArticleBytes);
  return article;
}

const TempDir& Issue() {
  // Every one of SampleIssue's 15 entries names the same long article.
  static const TempDir dir("NEWS0001.QEL", bench::SampleIssue(Article()));
  return dir;
}

void LoadIndexOf15(benchmark::State& state) {
  DiskNewsStore store(Issue().Path());
  NewsFile file(store);
  for (auto _ : state) {
    // A fresh index each iteration, so each load starts from empty.
    ArticleIndex index;
    LoadIndex(index, file);
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(LoadIndexOf15);

void ReadTenMegabyteArticle(benchmark::State& state) {
  DiskNewsStore store(Issue().Path());
  NewsFile file(store);
  ArticleIndex index;
  LoadIndex(index, file);
  for (auto _ : state) {
    file.Open();
    file.Position(RoundHalfEven(index.positions[1]));
    // The loop ends only on a line equal to "###", the marker that closes LongArticle.
    for (std::string line = ReadLine(file); line != "###"; line = ReadLine(file)) {
      benchmark::DoNotOptimize(line);
    }
    file.Close();
  }
  // Reported as iterations times article size, for a throughput figure.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Article().size()));
}
BENCHMARK(ReadTenMegabyteArticle)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qel

BENCHMARK_MAIN();
