// Arbitrary bytes as a data file, judged twice: by qel-press check, and by
// the reader itself in a headless session that opens every article and
// pages it to its end. They must agree on whether the reader shows every
// article without "Data File Not Found or Damaged".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "console/console.h"
#include "fake_terminal.h"
#include "news/article_index.h"
#include "press/check.h"
#include "reader/reader.h"
#include "require.h"

namespace qel::fuzz {
namespace {

// The entries in the index, or -1 when it does not load.
int Entries(const std::string& bytes) {
  MemoryNewsStore store(bytes);
  NewsFile file(store);
  ArticleIndex index;
  try {
    LoadIndex(index, file);
  } catch (const Failure&) {
    return -1;
  }
  return index.articleCount;
}

// Every article in menu order, paged to its end, then Esc; Enter at least
// once, since the empty menu is no way through an issue either. Every line
// ends at a CR, so no article has more page breaks than the CRs allow.
bool ReaderShowsEveryArticle(const std::string& bytes) {
  const int entries = Entries(bytes);
  if (entries < 0) return false;
  FakeTerminal terminal;
  const auto pageKeys = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r')) / 21 + 2;
  std::int64_t at = 0;
  auto type = [&](const std::string& key) { terminal.TypeAt(at += 30, key); };
  for (int k = 1; k <= std::max(entries, 1); ++k) {
    type("\r");
    for (std::size_t i = 0; i < pageKeys; ++i) type(" ");
    type("\x1b[B");
  }
  type("\x1b");
  MemoryNewsStore store(bytes);
  Console console(terminal, ColorMode::Ansi16);
  Reader reader(console, store);
  try {
    reader.ReaderMainLoop();
  } catch (const ProgramEnd& end) {
    Require(end.status == ExitQuit || end.status == ExitDamaged, "the session ends by Esc or the error screen");
    return end.status == ExitQuit;
  }
}

}  // namespace
}  // namespace qel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  qel::MemoryNewsStore store(bytes);
  const bool pressSays = qel::CheckIssue(store).ReaderShowsEveryArticle();
  const bool readerSays = qel::fuzz::ReaderShowsEveryArticle(bytes);
  qel::fuzz::Require(pressSays == readerSays, "qel-press check agrees with the reader",
                     readerSays ? "(the reader shows every article)" : "(the reader shows the error screen)");
  return 0;
}
