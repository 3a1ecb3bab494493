#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace qel {

enum class ColorMode { Ansi16, TrueColor };

// Turns the screen model into terminal bytes: from what the terminal shows
// now to what the model holds, sending only the cells that differ, with the
// least cursor moves and SGR changes. Pure: it keeps its own record of what
// the terminal shows and assumes every frame it returns is written.
class Renderer {
 public:
  explicit Renderer(ColorMode mode);

  // One frame: the changed known cells (UTF-8 glyphs), the bells rung since
  // the last frame, and the terminal cursor left at (cursorRow,
  // cursorColumn), row 1-25, column 1-80, all inside synchronized-update
  // marks. Empty when the terminal already shows the model with the cursor
  // there. Assumes autowrap is off.
  std::string Frame(const Screen& model, int cursorRow, int cursorColumn);

  // Forget what the terminal shows, where its cursor is and its SGR state
  // (after a resize, a resume or a notice drawn over it): the next frame
  // paints every known cell.
  void Invalidate();

 private:
  ColorMode mode_;
  // Implementation state is the renderer's own; see renderer.cpp.
  std::array<Cell, ScreenRows * ScreenColumns> shown_{};
  int cursorRow_ = 0;      // 0: unknown
  int cursorColumn_ = 0;
  int sgrForeground_ = -1; // -1: unknown
  int sgrBackground_ = -1;
  bool sgrBlink_ = false;
  std::uint64_t bellsSounded_ = 0;
};

}  // namespace qel
