// Arbitrary sequences of console operations on the screen model, rendered
// frame by frame and fed to libvterm. After every frame the terminal shows
// every known cell of the model, its cursor where asked and every bell rung;
// each frame is fit for a terminal; an operation the model refuses changes
// nothing; on a terminal larger than 80x25 nothing outside the top-left
// 80x25 is touched.
//
// Input: a colour mode and terminal size byte, then operations, each an
// opcode byte and its argument bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "frame_check.h"
#include "require.h"
#include "vterm_emulator.h"

namespace qel::fuzz {
namespace {

class Input {
 public:
  explicit Input(std::string_view data) : data_(data) {}
  bool Empty() const { return at_ >= data_.size(); }
  int Byte() { return Empty() ? 0 : static_cast<unsigned char>(data_[at_++]); }
  // A number from low to high, slightly beyond the ranges the model accepts.
  int In(int low, int high) { return low + Byte() % (high - low + 1); }
  std::string_view Text(std::size_t size) {
    const std::string_view text = data_.substr(std::min(at_, data_.size()), size);
    at_ += text.size();
    return text;
  }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
};

struct ScreenState {
  int row, column, foreground, background, border;
  bool operator==(const ScreenState&) const = default;
};

ScreenState StateOf(const Screen& s) {
  return {s.CursorRow(), s.CursorColumn(), s.Foreground(), s.Background(), s.Border()};
}

// Runs an operation the model may refuse; a refusal must change nothing.
template <typename Operation>
void Refusable(Screen& screen, Operation operation) {
  const ScreenState before = StateOf(screen);
  try {
    operation();
  } catch (const Failure&) {
    Require(StateOf(screen) == before, "a refused operation changes nothing");
  }
}

class Session {
 public:
  // Autowrap is off on the real terminal while the program runs.
  Session(const TerminalTraits& traits, int rows, int columns)
      : renderer_(traits), lineFeedMoves_(traits.lineFeed != LineFeed::Unknown), vt_(rows, columns) {
    vt_.Feed("\x1b[?7l");
  }

  void Step(Input& in) {
    switch (in.Byte() % 8) {
      case 0: {
        const int row = in.In(-1, 27), column = in.In(-1, 82);
        Refusable(screen_, [&] { screen_.Locate(row, column); });
        break;
      }
      case 1: {
        const int foreground = in.In(-1, 32), background = in.In(-1, 16);
        Refusable(screen_, [&] { screen_.SetColor(foreground, background); });
        break;
      }
      case 2: {
        const int foreground = in.In(-1, 32), background = in.In(-1, 16), border = in.In(-1, 16);
        Refusable(screen_, [&] { screen_.SetColor(foreground, background, border); });
        break;
      }
      case 3:
      case 4:
        screen_.Write(in.Text(static_cast<std::size_t>(in.Byte())));
        break;
      case 5:
        screen_.Clear();
        break;
      case 6:
        renderer_.Invalidate();
        [[fallthrough]];
      case 7:
        Render(in.In(0, 26), in.In(0, 82));
        break;
    }
    Require(screen_.CursorRow() >= 1 && screen_.CursorRow() <= ScreenRows && screen_.CursorColumn() >= 1 &&
                screen_.CursorColumn() <= PastEndColumn,
            "the cursor stays on the screen or just past a row's end");
  }

  void Render(int row, int column) {
    const std::string frame = renderer_.Frame(screen_, row, column);
    const std::string fault = FrameFault(frame, lineFeedMoves_);
    Require(fault.empty(), "a frame fit for a terminal:", fault);
    vt_.Feed(frame);
    const std::string differences = vt_.DifferencesFrom(screen_);
    Require(differences.empty(), "the terminal shows the model:", differences);
    Require(vt_.CursorRow() == std::clamp(row, 1, ScreenRows) && vt_.CursorColumn() == std::clamp(column, 1, ScreenColumns),
            "the terminal's cursor rests where asked");
    Require(static_cast<std::uint64_t>(vt_.Bells()) == screen_.Bells(), "every bell rung, once");
    CheckOutsideUntouched();
  }

 private:
  void CheckOutsideUntouched() const {
    for (int row = 1; row <= vt_.Rows(); ++row) {
      for (int column = row > ScreenRows ? 1 : ScreenColumns + 1; column <= vt_.Columns(); ++column) {
        const VtermEmulator::CellView cell = vt_.CellAt(row, column);
        Require(cell.ch == U' ' && cell.background == -1, "nothing drawn outside the top-left 80x25");
      }
    }
  }

  Screen screen_;
  Renderer renderer_;
  bool lineFeedMoves_;
  VtermEmulator vt_;
};

}  // namespace
}  // namespace qel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel;
  fuzz::Input in(std::string_view(reinterpret_cast<const char*>(data), size));
  const int setup = in.Byte();
  const bool larger = (setup & 2) != 0;
  // libvterm erases in the background colour and takes a line feed raw.
  const TerminalTraits traits{setup & 1 ? ColorMode::TrueColor : ColorMode::Ansi16, (setup & 4) != 0,
                              (setup & 8) != 0 ? LineFeed::Raw : LineFeed::Unknown};
  fuzz::Session session(traits, larger ? 30 : ScreenRows, larger ? 100 : ScreenColumns);
  while (!in.Empty()) session.Step(in);
  session.Render(1, 1);
  return 0;
}
