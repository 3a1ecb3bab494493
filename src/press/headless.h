#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "console/terminal_io.h"
#include "news/news_file.h"
#include "reader/reader.h"

namespace qel {

// A terminal with no screen, its keys from a script or a source. A key is
// handed out only when the program waits with no time limit, that is once
// it has drawn everything and waits for the user; a wait with a limit lets that time
// pass at once (so that a lone Esc is decided). Once the keys are used up
// it hangs up, and the console ends the run.
class HeadlessTerminal final : public TerminalIo {
 public:
  // Asked for a key each time the program waits for the user; no key
  // (nullopt) hangs up.
  using KeySource = std::function<std::optional<std::string>()>;
  // Told of each key as it is handed out, while the screen still shows
  // what the user answers with it.
  using KeyWatch = std::function<void(const std::string& key)>;

  explicit HeadlessTerminal(KeySource next) : next_(std::move(next)) {}
  explicit HeadlessTerminal(std::vector<std::string> keys, KeyWatch watch = {});

  void Write(std::string_view) override {}
  TerminalEvent Wait(int timeoutMs) override;
  TerminalSize Size() override { return {ScreenRows, ScreenColumns}; }
  std::int64_t NowMs() override { return now_; }
  void PushKeyboardProtocol() override {}

 private:
  KeySource next_;
  std::int64_t now_ = 0;
};

struct HeadlessRun {
  Screen screen;  // as the run left it
  int status;     // the reader's exit status; 129 when the keys ran out
};

// The reader over `store`, given `keys` (terminal bytes, one string per
// key), with no terminal. Failures the reader does not catch propagate.
HeadlessRun RunHeadless(NewsStore& store, const std::vector<std::string>& keys);

// Keys that take the reader through the issue in `store` and then quit: for
// every entry of its index, in menu order, Enter, a key for every page break
// and one for the finish prompt, then Down; at last Esc. At least one round,
// since Enter on an empty menu is no way through an issue either.
std::vector<std::string> EveryArticleKeys(NewsStore& store);

// The reader's own verdict on the issue in `store`: its exit status after
// EveryArticleKeys, headless. ExitQuit when it showed every article to its
// end, ExitDamaged when it reached its error screen.
int WalkEveryArticle(NewsStore& store);

// The screens the reader shows for each entry of the index, in menu order,
// each key waited for counting one: the page breaks and the finish prompt.
// Taken from the walk of WalkEveryArticle; nothing for an entry the walk
// did not take to its finish prompt (the reader met its error screen).
std::vector<std::optional<std::int64_t>> ScreensPerArticle(NewsStore& store);

}  // namespace qel
