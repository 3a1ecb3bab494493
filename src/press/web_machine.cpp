#include "press/web_machine.h"

#include <deque>
#include <functional>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>

#include "base/failure.h"
#include "console/console.h"
#include "press/errors.h"
#include "press/headless.h"
#include "reader/reader.h"

namespace qel {
namespace {

// A store that tells whether the reader holds the data file open, and how
// often the reader has waited since it last opened it: the pager's page.
class TrackingStore final : public NewsStore {
 public:
  explicit TrackingStore(NewsStore& inner) : inner_(inner) {}

  std::unique_ptr<ByteSource> Open() override {
    waitsSinceOpen_ = 0;
    return std::make_unique<Source>(inner_.Open(), open_);
  }
  bool IsOpen() const { return open_ > 0; }
  int CountWait() { return ++waitsSinceOpen_; }

 private:
  class Source final : public ByteSource {
   public:
    Source(std::unique_ptr<ByteSource> inner, int& open) : inner_(std::move(inner)), open_(open) { ++open_; }
    ~Source() override { --open_; }
    ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
      return inner_->ReadAt(offset, buffer, size);
    }

   private:
    std::unique_ptr<ByteSource> inner_;
    int& open_;
  };

  NewsStore& inner_;
  int open_ = 0;
  int waitsSinceOpen_ = 0;
};

// The cells of the screen as bytes, to tell screens apart.
std::string CellKey(const Screen& screen) {
  std::string key(static_cast<std::size_t>(ScreenRows * ScreenColumns * 4), '\0');
  char* out = key.data();
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      *out++ = static_cast<char>(cell.ch);
      *out++ = static_cast<char>(cell.foreground);
      *out++ = static_cast<char>(cell.background);
      *out++ = static_cast<char>(cell.known);
    }
  }
  return key;
}

class Explorer {
 public:
  explicit Explorer(NewsStore& store) : store_(store) {}

  WebMachine Run() {
    bool done = false;
    while (!done) done = RunOnce();
    return std::move(machine_);
  }

 private:
  // One run of the reader from its start; true when nothing is left to try.
  bool RunOnce() {
    TrackingStore tracked(store_);
    int from = -1;
    int key = -1;
    bool done = false;
    Console* console = nullptr;
    Reader* reader = nullptr;
    HeadlessTerminal terminal([&]() -> std::optional<std::string> {
      const int at = Visit(console->screen(), reader->state(), tracked, from, key);
      if (from >= 0) Record(from, key, at);
      const std::optional<int> chosen = ChooseKey(at);
      if (!chosen) {
        done = true;
        return std::nullopt;
      }
      from = at;
      key = *chosen;
      return std::string(WebKeys[static_cast<std::size_t>(key)]);
    });
    Console ownConsole(terminal, ColorMode::Ansi16);
    Reader ownReader(ownConsole, tracked);
    console = &ownConsole;
    reader = &ownReader;
    try {
      const int status = ownReader.Run().status;
      if (status != ExitQuit || from < 0) {
        throw ToolError("the reader ended with status " + std::to_string(status) + " while it was explored");
      }
      Record(from, key, Cleared(ownConsole.screen()));
      return false;
    } catch (const ProgramEnd& end) {
      // The keys ran out: the terminal hung up.
      if (done) return true;
      throw ToolError("the reader ended with status " + std::to_string(end.status) + " while it was explored");
    } catch (const Failure& failure) {
      throw ToolError(std::string("the reader failed while it was explored: ") + failure.what());
    }
  }

  int ScreenId(const Screen& screen, const std::string& cells) {
    const auto [it, added] = screenIds_.try_emplace(cells, static_cast<int>(machine_.screens.size()));
    if (added) machine_.screens.push_back(screen);
    return it->second;
  }

  // A state is told apart by everything that can change what the reader
  // does next: the cells, the cursor and the current colours, the
  // reader's own record, and the page it is on.
  static std::string StateKey(std::string cells, const Screen& screen, const std::vector<int>& more) {
    for (const int value : {screen.CursorRow(), screen.CursorColumn(), screen.Foreground(), screen.Background(),
                            screen.Border()}) {
      cells += static_cast<char>(value);
    }
    for (const int value : more) cells += std::to_string(value) + ",";
    return cells;
  }

  int AddState(std::string key, WebState state) {
    const auto [it, added] = stateIds_.try_emplace(std::move(key), static_cast<int>(machine_.states.size()));
    if (added) {
      state.next.fill(-1);
      machine_.states.push_back(state);
    }
    return it->second;
  }

  // The reader is in an article from the Enter that opened it until the
  // key that leaves its finish prompt; at a page break the pager holds the
  // data file open, at the finish prompt it has closed it. The article is
  // the highlighted title, which the menu chose it by.
  int Visit(const Screen& screen, const ReaderState& reader, TrackingStore& tracked, int from, int key) {
    std::string cells = CellKey(screen);
    WebState state{WebState::Kind::Menu, ScreenId(screen, cells), 0, 0, 0, {}};
    const WebState::Kind before = from >= 0 ? machine_.states[static_cast<std::size_t>(from)].kind : WebState::Kind::Menu;
    const bool reading = (before == WebState::Kind::Menu && from >= 0 && key == WebEnterKey) || before == WebState::Kind::Page;
    if (!reading) {
      state.highlight = reader.selected;
    } else {
      state.kind = tracked.IsOpen() ? WebState::Kind::Page : WebState::Kind::Finish;
      state.article = reader.selected;
      if (tracked.IsOpen()) state.page = tracked.CountWait();
    }
    const int id = AddState(StateKey(std::move(cells), screen,
                                     {static_cast<int>(state.kind), reader.selected, reader.previous, state.page}),
                            state);
    if (machine_.states.size() == 1) machine_.initial = id;
    return id;
  }

  int Cleared(const Screen& screen) {
    std::string cells = CellKey(screen);
    const int screenId = ScreenId(screen, cells);
    const int id = AddState(StateKey(std::move(cells), screen, {static_cast<int>(WebState::Kind::Cleared)}),
                            {WebState::Kind::Cleared, screenId, 0, 0, 0, {}});
    machine_.cleared = id;
    // Any key starts the reader again, at its first menu.
    machine_.states[static_cast<std::size_t>(id)].next.fill(machine_.initial);
    return id;
  }

  void Record(int from, int key, int to) {
    int& next = machine_.states[static_cast<std::size_t>(from)].next[static_cast<std::size_t>(key)];
    if (next >= 0 && next != to) throw ToolError("the reader answered the same key in the same place twice differently");
    next = to;
  }

  // The key to give in state `at`: the next one of a planned route, else a
  // key not yet tried here, else the first key of the shortest known route
  // to a state with one. Nothing when every key has been tried everywhere.
  std::optional<int> ChooseKey(int at) {
    if (plan_.empty()) Plan(at);
    if (plan_.empty()) return std::nullopt;
    const int key = plan_.front();
    plan_.pop_front();
    return key;
  }

  void Plan(int at) {
    const std::size_t count = machine_.states.size();
    std::vector<int> cameFrom(count, -2);
    std::vector<int> cameBy(count, -1);
    std::deque<int> queue{at};
    cameFrom[static_cast<std::size_t>(at)] = -1;
    while (!queue.empty()) {
      const int u = queue.front();
      queue.pop_front();
      const WebState& state = machine_.states[static_cast<std::size_t>(u)];
      for (int k = 0; k < WebKeyCount; ++k) {
        if (state.next[static_cast<std::size_t>(k)] >= 0) continue;
        plan_.push_front(k);
        for (int v = u; cameFrom[static_cast<std::size_t>(v)] >= 0; v = cameFrom[static_cast<std::size_t>(v)]) {
          plan_.push_front(cameBy[static_cast<std::size_t>(v)]);
        }
        return;
      }
      for (int k = 0; k < WebKeyCount; ++k) {
        int v = state.next[static_cast<std::size_t>(k)];
        // Quitting leads to a new run, which starts at the first menu.
        if (v == machine_.cleared) v = machine_.initial;
        if (cameFrom[static_cast<std::size_t>(v)] != -2) continue;
        cameFrom[static_cast<std::size_t>(v)] = u;
        cameBy[static_cast<std::size_t>(v)] = k;
        queue.push_back(v);
      }
    }
  }

  NewsStore& store_;
  WebMachine machine_;
  std::unordered_map<std::string, int> screenIds_;
  std::unordered_map<std::string, int> stateIds_;
  std::deque<int> plan_;
};

}  // namespace

int WebMachine::Walk(int from, std::initializer_list<int> keys) const {
  for (const int key : keys) from = states[static_cast<std::size_t>(from)].next[static_cast<std::size_t>(key)];
  return from;
}

WebMachine ExploreReader(NewsStore& store) { return Explorer(store).Run(); }

}  // namespace qel
