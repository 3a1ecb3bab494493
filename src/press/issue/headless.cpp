/*
 * Runs the reader with no real terminal. HeadlessTerminal hands out queued keys only at untimed
 * waits and moves its clock on at timed ones. HeadlessReader steps a Reader one Press at a time
 * and can be copied at a wait. TakeTour walks the menu with one, and may record the xterm bytes of
 * each key so a real run can replay them.
 */
#include "press/issue/headless.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "base/failure.h"
#include "console/keys.h"
#include "news/article_index.h"
#include "reader/reader.h"

namespace qel {

// The keys move into a deque the lambda owns, and each call pops the front; an empty deque gives
// nullopt, which Wait turns into HungUp.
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

HeadlessReader::HeadlessReader(NewsStore& store)
    : terminal_(std::vector<std::string>{}), console_(terminal_, ColorMode::Ansi16), reader_(console_, store) {
  end_ = reader_.Start();
}

HeadlessReader::HeadlessReader(const HeadlessReader& other)
    : terminal_(std::vector<std::string>{}),
      console_(terminal_, ColorMode::Ansi16),
      reader_(console_, other.reader_),
      end_(other.end_) {
  // The copy's console has its own blank terminal, so it takes the original's screen through
  // Adopt.
  console_.Adopt(other.console_.screen());
}

namespace {

// The tour, its keys kept in `keys` when asked for (a long article takes
// a key for each of its pages).
Tour TakeTour(NewsStore& store, std::vector<std::string>* keys) {
  HeadlessReader tour(store);
  // A reader that ends before its first wait leaves no entries to tour.
  const int entries = tour.end() ? 0 : tour.reader().index().articleCount;
  Tour result;
  result.screens.resize(static_cast<std::size_t>(entries));
  int next = 1;  // the entry to read next
  int moves = 0;  // Down presses since the last Enter
  std::int64_t screens = 0;
  const auto press = [&](std::string_view key, std::string_view typed) {
    if (keys) keys->emplace_back(typed);
    tour.Press(key);
  };
  while (!tour.end()) {
    const ReaderPlace& place = tour.reader().place();
    switch (place.kind) {
      case ReaderPlace::Kind::Menu:
        // With no entries, max(entries, 1) still lets one Enter through before Esc.
        if (next > std::max(entries, 1)) {
          press(keys::Esc, keys::xterm::Esc);
        } else if (place.highlight != next && moves++ <= entries) {
          press(keys::Down, keys::xterm::Down);
        } else {
          if (place.highlight != next) throw std::logic_error("the menu's highlight does not reach every title");
          ++next;
          moves = 0;
          screens = 0;
          press(keys::Enter, keys::xterm::Enter);
        }
        break;
      case ReaderPlace::Kind::Page:
        ++screens;
        press(" ", " ");
        break;
      case ReaderPlace::Kind::Finish:
        if (place.article >= 1 && place.article <= entries) {
          // The finish prompt counts one more screen: an article with one page break records 2.
          result.screens[static_cast<std::size_t>(place.article - 1)] = ++screens;
        }
        press(" ", " ");
        break;
      default: throw std::logic_error("the reader waits where it cannot");
    }
  }
  // The loop stops only once the reader has an end, so end() holds a value here.
  result.status = tour.end()->status;
  return result;
}

}  // namespace

Tour TourEveryArticle(NewsStore& store) { return TakeTour(store, nullptr); }

std::vector<std::string> EveryArticleKeys(NewsStore& store) {
  std::vector<std::string> keys;
  TakeTour(store, &keys);
  return keys;
}

int TourStatus(NewsStore& store) { return TourEveryArticle(store).status; }

}  // namespace qel
