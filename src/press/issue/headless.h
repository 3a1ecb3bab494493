#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// The reader over `store` with no terminal, given `keys` (terminal bytes,
// one string per key) as a terminal would give them. Failures the reader
// does not catch propagate.
HeadlessRun RunHeadless(NewsStore& store, const std::vector<std::string>& keys);

// The reader with no terminal, given keys by name (keys::Up, "8", ...) at
// its waits; it tells where it is, and it can be copied at any wait.
class HeadlessReader {
 public:
  // Started: at its first wait, or at its end.
  explicit HeadlessReader(NewsStore& store);
  // A copy at the same wait: record, screen and place in the file.
  HeadlessReader(const HeadlessReader& other);
  HeadlessReader& operator=(const HeadlessReader&) = delete;

  // From this wait to the next; the reader's end once it has one.
  void Press(std::string_view key) { end_ = reader_.Press(key); }
  const std::optional<ProgramEnd>& end() const { return end_; }
  const Reader& reader() const { return reader_; }
  const ReaderPlace& place() const { return reader_.place(); }
  const Screen& screen() const { return console_.screen(); }

 private:
  HeadlessTerminal terminal_;
  Console console_;
  Reader reader_;
  std::optional<ProgramEnd> end_;
};

// The reader taken through every article of the issue in `store`, in menu
// order, each to its finish prompt, then out by Esc; at least one Enter,
// since Enter on an empty menu is no way through an issue either.
struct Tour {
  // The reader's exit status: ExitQuit when it showed every article to its
  // end, ExitDamaged when it reached its error screen.
  int status = 0;
  // For each entry of the index, the screens the reader showed, each key
  // waited for counting one (the page breaks and the finish prompt);
  // nothing for an entry the tour did not take to its finish prompt.
  std::vector<std::optional<std::int64_t>> screens;
};
Tour TourEveryArticle(NewsStore& store);

// The tour's keys, as a terminal sends them, to give the reader through one.
std::vector<std::string> EveryArticleKeys(NewsStore& store);
// The tour's verdict on the issue: its exit status.
int TourStatus(NewsStore& store);

}  // namespace qel
