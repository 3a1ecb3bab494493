#include "press/web/web_machine.h"

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/failure.h"
#include "press/cli/errors.h"
#include "press/issue/headless.h"

namespace qel {
namespace {

// How many states are found between two reports of progress.
constexpr std::size_t ProgressEvery = 4096;

std::uint64_t ScreenHash(const Screen& screen) {
  std::uint64_t hash = 14695981039346656037ULL;
  const auto mix = [&hash](unsigned value) {
    hash ^= value;
    hash *= 1099511628211ULL;
  };
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      mix(cell.ch);
      mix(cell.foreground | cell.background << 5U | (cell.known ? 1U : 0U) << 9U);
    }
  }
  return hash;
}

class Explorer {
 public:
  Explorer(NewsStore& store, const ExploreProgress& progress, std::size_t maxStates)
      : store_(store), progress_(progress), maxStates_(maxStates) {}

  WebMachine Run() {
    try {
      Explore();
    } catch (const Failure& failure) {
      throw ToolError(std::string("the reader failed while it was explored: ") + failure.what());
    }
    return std::move(machine_);
  }

 private:
  using Copy = std::unique_ptr<HeadlessReader>;

  // Breadth first: each state's wait is copied once for every key, so
  // every key is tried once in every state and nothing is walked twice.
  void Explore() {
    Copy start = std::make_unique<HeadlessReader>(store_);
    if (start->end()) Ended(*start);
    for (int title = 1; title <= start->reader().index().articleCount; ++title) {
      machine_.titles.push_back(start->reader().TitleSpan(title));
    }
    std::deque<std::pair<int, Copy>> waiting;
    machine_.initial = Visit(std::move(start), waiting);
    while (!waiting.empty()) {
      auto [from, reader] = std::move(waiting.front());
      waiting.pop_front();
      for (int key = 0; key < WebKeyCount; ++key) {
        // The last key may take the state's own copy.
        Copy next = key + 1 < WebKeyCount ? std::make_unique<HeadlessReader>(*reader) : std::move(reader);
        next->Press(WebKeys[static_cast<std::size_t>(key)].key);
        const int to = next->end() ? Ended(*next) : Visit(std::move(next), waiting);
        machine_.states[static_cast<std::size_t>(from)].next[static_cast<std::size_t>(key)] = to;
      }
    }
  }

  int ScreenId(const Screen& screen) {
    auto [first, last] = screenIds_.equal_range(ScreenHash(screen));
    for (; first != last; ++first) {
      if (machine_.screens[static_cast<std::size_t>(first->second)] == screen) return first->second;
    }
    const int id = static_cast<int>(machine_.screens.size());
    machine_.screens.push_back(screen);
    screenIds_.emplace(ScreenHash(screen), id);
    return id;
  }

  // A state is told apart by everything that can change what the reader
  // does next: the screen, its cursor and current colours, the reader's
  // own record and where it says it is.
  int AddState(const Screen& screen, const WebState& state, int selected, int previous) {
    std::string key;
    for (const int value : {state.screen, screen.CursorRow(), screen.CursorColumn(), screen.Foreground(),
                            screen.Background(), screen.Border(), static_cast<int>(state.kind), state.article,
                            state.page, state.highlight, selected, previous}) {
      key += std::to_string(value) + ",";
    }
    const auto [it, added] = stateIds_.try_emplace(std::move(key), static_cast<int>(machine_.states.size()));
    if (added) {
      if (machine_.states.size() == maxStates_) {
        throw ToolError("the reader's screens do not settle within " + std::to_string(maxStates_) +
                        " states, more than a web page can hold; codes in the articles that move the cursor or "
                        "clear the screen leave each visit different (see qel-press check)");
      }
      machine_.states.push_back(state);
      machine_.states.back().next.fill(-1);
      if (progress_ && machine_.states.size() % ProgressEvery == 0) progress_(machine_.states.size());
    }
    return it->second;
  }

  // The state the reader waits in, queued for its keys when it is new.
  int Visit(Copy reader, std::deque<std::pair<int, Copy>>& waiting) {
    const ReaderPlace& place = reader->place();
    WebState state{WebState::Kind::Menu, ScreenId(reader->screen()), place.article, place.page, place.highlight, {}};
    switch (place.kind) {
      case ReaderPlace::Kind::Menu: break;
      case ReaderPlace::Kind::Page:
        state.kind = WebState::Kind::Page;
        state.escape = reader->reader().EscapeSpan();
        break;
      case ReaderPlace::Kind::Finish: state.kind = WebState::Kind::Finish; break;
      default: throw ToolError("the reader waits where it cannot");
    }
    const std::size_t before = machine_.states.size();
    const int id = AddState(reader->screen(), state, reader->reader().state().selected,
                            reader->reader().state().previous);
    if (machine_.states.size() > before) waiting.emplace_back(id, std::move(reader));
    return id;
  }

  // Esc in the menu clears the screen and ends the reader; any key starts
  // it again, at its first menu. Any other end is a fault of the issue.
  int Ended(const HeadlessReader& reader) {
    if (reader.place().kind != ReaderPlace::Kind::Cleared) {
      throw ToolError("the reader ended with status " + std::to_string(reader.end()->status) +
                      " while it was explored");
    }
    const WebState state{WebState::Kind::Cleared, ScreenId(reader.screen()), 0, 0, 0, {}};
    machine_.cleared = AddState(reader.screen(), state, 0, 0);
    machine_.states[static_cast<std::size_t>(machine_.cleared)].next.fill(machine_.initial);
    return machine_.cleared;
  }

  NewsStore& store_;
  const ExploreProgress& progress_;
  std::size_t maxStates_;
  WebMachine machine_;
  std::unordered_multimap<std::uint64_t, int> screenIds_;
  std::unordered_map<std::string, int> stateIds_;
};

}  // namespace

int WebMachine::Follow(int from, std::initializer_list<int> keys) const {
  for (const int key : keys) from = states[static_cast<std::size_t>(from)].next[static_cast<std::size_t>(key)];
  return from;
}

std::size_t StatesBound(std::size_t textBytes) {
  // At most 15 x 16 x 16 menus (highlight, the article chosen, the highlight
  // before), and each page or prompt once after each of 16 highlights: a
  // page takes 21 lines of at least two bytes.
  return 5000 + textBytes / 2;
}

WebMachine ExploreReader(NewsStore& store, const ExploreProgress& progress, std::size_t maxStates) {
  return Explorer(store, progress, maxStates).Run();
}

}  // namespace qel
