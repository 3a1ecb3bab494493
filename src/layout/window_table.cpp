/*
 * Draws up to two rectangular windows straight onto the console and keeps each one's geometry and
 * colours in a table indexed by its handle. WinOpen records a window and paints it. WinPaint,
 * WinFrame and WinPrint look the window up through Slot, which raises a failure for a handle
 * outside 1 to MaxWindows before the table is indexed. Closing only clears inUse, so what was
 * drawn stays on the screen.
 */
#include "layout/window_table.h"

#include <string>

#include "base/failure.h"
#include "layout/lines.h"

namespace qel {
namespace {

constexpr char FullBlock = '\xDB';
constexpr char LowerHalf = '\xDC';
constexpr char LeftHalf = '\xDD';
constexpr char RightHalf = '\xDE';
constexpr char UpperHalf = '\xDF';

// The view points at the argument itself, one byte long, so it stays valid only while that char
// lives; the named constants above live for the whole program.
std::string_view Glyph(const char& code) { return {&code, 1}; }

}  // namespace

// Drawing passes a lowest of 1, and WinClose passes 0 so that closing the 0 of a failed open is
// accepted: Slot(0, 0) returns 0, while Slot(3, 1) raises.
int WindowTable::Slot(WindowHandle handle, int lowest) {
  if (handle < lowest || handle > MaxWindows) {
    throw Failure("window handle " + std::to_string(handle) + " out of range");
  }
  return handle;
}

WindowHandle WindowTable::WinOpen(int left, int top, int width, int height, int foreground, int background) {
  for (int slot = 1; slot <= MaxWindows; ++slot) {
    if (windows_[slot].inUse) continue;
    // Marked open before the paint: a paint that fails keeps the slot.
    windows_[slot] = Window{left, top, width, height, foreground, background, true};
    WinPaint(slot);
    return slot;
  }
  return 0;
}

void WindowTable::WinPaint(WindowHandle handle) {
  const Window& w = windows_[Slot(handle, 1)];
  console_.SetColor(w.foreground, w.background);
  for (int r = 1; r <= w.height; ++r) {
    console_.Locate(w.top + r - 1, w.left);
    console_.Write(Blanks(w.width));
  }
}

void WindowTable::WinFrame(WindowHandle handle) {
  const Window& w = windows_[Slot(handle, 1)];
  // Both edges are inclusive: a left of 10 and a width of 5 give a right of 14.
  const int right = w.left + w.width - 1;
  const int bottom = w.top + w.height - 1;
  // Glyph by glyph: a glyph that does not fit its row wraps alone, where a
  // whole edge written at once would start again on the next row.
  auto edge = [&](int row, char middle) {
    console_.Locate(row, w.left);
    console_.Write(Glyph(FullBlock));
    // The corners take two of the width, so a width of 5 writes 3 middle glyphs between them.
    for (int i = 0; i < w.width - 2; ++i) console_.Write(Glyph(middle));
    console_.Write(Glyph(FullBlock));
  };
  edge(w.top, UpperHalf);
  edge(bottom, LowerHalf);
  // The side rows exclude the top and bottom edges, so a height of 2 draws no sides.
  for (int i = 1; i <= w.height - 2; ++i) {
    console_.Locate(w.top + i, w.left);
    console_.Write(Glyph(LeftHalf));
    console_.Locate(w.top + i, right);
    console_.Write(Glyph(RightHalf));
  }
}

void WindowTable::WinPrint(WindowHandle handle, int dx, int dy, std::string_view text) {
  const Window& w = windows_[Slot(handle, 1)];
  // dx and dy are offsets from the window's top-left cell, so 0, 0 writes at (top, left); nothing
  // clips the text to the window.
  console_.Locate(w.top + dy, w.left + dx);
  console_.Write(text);
}

void WindowTable::WinClose(WindowHandle handle) {
  // AllWindows clears every slot without going through Slot.
  if (handle == AllWindows) {
    for (int slot = 1; slot <= MaxWindows; ++slot) windows_[slot].inUse = false;
    return;
  }
  windows_[Slot(handle, 0)].inUse = false;
}

}  // namespace qel
