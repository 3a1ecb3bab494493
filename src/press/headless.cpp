#include "press/headless.h"

#include <algorithm>
#include <iterator>

#include "base/failure.h"
#include "console/keys.h"
#include "news/article_index.h"
#include "press/limits.h"
#include "reader/reader.h"

namespace qel {
namespace {

bool ShowsFinishPrompt(const Screen& screen) {
  std::string row;
  for (int column = 1; column <= ScreenColumns; ++column) row += static_cast<char>(screen.At(ScreenRows, column).ch);
  return row.find(FinishPrompt) != std::string::npos;
}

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

HeadlessTerminal::HeadlessTerminal(std::vector<std::string> keys, KeyWatch watch)
    : next_([keys = std::deque<std::string>(std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end())),
             watch = std::move(watch)]() mutable -> std::optional<std::string> {
        if (keys.empty()) return std::nullopt;
        std::string key = std::move(keys.front());
        keys.pop_front();
        if (watch) watch(key);
        return key;
      }) {}

TerminalEvent HeadlessTerminal::Wait(int timeoutMs) {
  TerminalEvent event;
  if (timeoutMs >= 0) {
    // Even a look moves the clock on, so that whatever waits on it (a lone
    // Esc) is decided however its bound is counted.
    now_ += std::max(timeoutMs, 1);
    event.kind = TerminalEvent::Kind::Timeout;
  } else if (std::optional<std::string> key = next_()) {
    event.kind = TerminalEvent::Kind::Input;
    event.bytes = std::move(*key);
  } else {
    event.kind = TerminalEvent::Kind::HungUp;
  }
  return event;
}

HeadlessRun RunHeadless(NewsStore& store, const std::vector<std::string>& keys) {
  HeadlessTerminal terminal(keys);
  Console console(terminal, ColorMode::Ansi16);
  const int status = RunOnConsole(console, store).status;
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


std::vector<std::optional<std::int64_t>> ScreensPerArticle(NewsStore& store) {
  std::vector<std::optional<std::int64_t>> screens(static_cast<std::size_t>(Entries(store)));
  std::size_t article = 0;  // the entry being shown, from 1; 0 in the menu
  std::size_t entered = 0;
  std::int64_t count = 0;
  Console* console = nullptr;
  // Every key the pager waits for is one screen; the one that answers the
  // finish prompt is the last.
  HeadlessTerminal terminal(EveryArticleKeys(store), [&](const std::string& key) {
    if (article != 0) {
      ++count;
      if (ShowsFinishPrompt(console->screen())) {
        if (article <= screens.size()) screens[article - 1] = count;
        article = 0;
      }
    } else if (key == keys::xterm::Enter) {
      article = ++entered;
      count = 0;
    }
  });
  Console shown(terminal, ColorMode::Ansi16);
  console = &shown;
  RunOnConsole(shown, store);
  return screens;
}

}  // namespace qel
