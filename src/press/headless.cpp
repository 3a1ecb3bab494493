#include "press/headless.h"

#include <algorithm>

#include "base/failure.h"
#include "console/keys.h"
#include "news/article_index.h"
#include "press/limits.h"
#include "reader/reader.h"

namespace qel {
namespace {

// The entries of the index, 0 when it does not load.
int Entries(NewsStore& store) {
  NewsFile file(store);
  ArticleIndex index;
  try {
    LoadIndex(index, file);
  } catch (const Failure&) {
    return 0;
  }
  return index.articleCount;
}

// The CRs in the data file, as far as it can be read. Every line the
// reader reads ends at one, so no article has more lines.
std::size_t LineEnds(NewsStore& store) {
  NewsFile file(store);
  std::size_t count = 0;
  try {
    file.Open();
    while (const auto byte = file.NextByte()) count += *byte == CarriageReturn ? 1 : 0;
  } catch (const Failure&) {
  }
  return count;
}

}  // namespace

TerminalEvent HeadlessTerminal::Wait(int timeoutMs) {
  TerminalEvent event;
  if (timeoutMs >= 0) {
    now_ += timeoutMs;
    event.kind = TerminalEvent::Kind::Timeout;
  } else if (keys_.empty()) {
    event.kind = TerminalEvent::Kind::HungUp;
  } else {
    event.kind = TerminalEvent::Kind::Input;
    event.bytes = std::move(keys_.front());
    keys_.pop_front();
  }
  return event;
}

HeadlessRun RunHeadless(NewsStore& store, const std::vector<std::string>& keys) {
  HeadlessTerminal terminal(keys);
  Console console(terminal, ColorMode::Ansi16);
  const int status = RunOnConsole(console, store);
  return {console.screen(), status};
}

std::vector<std::string> EveryArticleKeys(NewsStore& store) {
  const std::size_t pageKeys = LineEnds(store) / PageLines + 2;
  std::vector<std::string> typed;
  for (int k = 1; k <= std::max(Entries(store), 1); ++k) {
    typed.emplace_back(keys::xterm::Enter);
    typed.insert(typed.end(), pageKeys, " ");
    typed.emplace_back(keys::xterm::Down);
  }
  typed.emplace_back(keys::xterm::Esc);
  return typed;
}

int WalkEveryArticle(NewsStore& store) { return RunHeadless(store, EveryArticleKeys(store)).status; }

}  // namespace qel
