#pragma once

#include <array>
#include <cstddef>

#include "vterm_emulator.h"

namespace qel::bench {

// What a terminal shows in its top-left 80x25, and where its cursor is.
struct Shown {
  std::array<VtermEmulator::CellView, ScreenRows * ScreenColumns> cells;
  int cursorRow = 1;
  int cursorColumn = 1;
};

Shown Snap(const VtermEmulator& vt);

// A bound on the bytes a frame needs to turn what `before` shows into what
// `after` shows, under the reader's own rules for a frame (autowrap off,
// UTF-8, synchronized-update marks around it, the cursor left where `after`
// has it): only the cells that differ, each as its glyph, a run of blanks
// as an erase when that is shorter, or the whole screen
// cleared in one colour first; between two changed cells the shortest
// cursor move (CUP, CUU/CUD with CR/CHA/CUF/CUB, or CR and line feeds down
// to column 1) or the rewrite of the cells in between, whichever is shorter;
// at each change of colours the shortest SGR (one colour 5 bytes, both 8).
std::size_t LeastBytes(const Shown& before, const Shown& after);

}  // namespace qel::bench
