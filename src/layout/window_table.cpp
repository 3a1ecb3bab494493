#include "layout/window_table.h"

#include <cmath>
#include <string>

#include "base/failure.h"
#include "layout/lines.h"

namespace qel {
namespace {

// A stored field as a whole number: nearest, an exact half to even (the
// default rounding mode).
int Whole(float value) { return static_cast<int>(std::nearbyint(value)); }

constexpr char FullBlock = '\xDB';
constexpr char LowerHalf = '\xDC';
constexpr char LeftHalf = '\xDD';
constexpr char RightHalf = '\xDE';
constexpr char UpperHalf = '\xDF';

}  // namespace

int WindowTable::Slot(WindowHandle handle, int lowest) {
  if (handle < lowest || handle > MaxWindows) {
    throw Failure("window handle " + std::to_string(handle) + " out of range");
  }
  return handle;
}

WindowHandle WindowTable::WinOpen(int l, int t, int w, int h, int fg, int bg) {
  for (int slot = 1; slot <= MaxWindows; ++slot) {
    if (inUse[slot] != 0) continue;
    // Marked open before the paint: a paint that fails keeps the slot.
    inUse[slot] = 1;
    left[slot] = static_cast<float>(l);
    top[slot] = static_cast<float>(t);
    width[slot] = static_cast<float>(w);
    height[slot] = static_cast<float>(h);
    foreground[slot] = static_cast<float>(fg);
    background[slot] = static_cast<float>(bg);
    WinPaint(slot);
    return slot;
  }
  return 0;
}

void WindowTable::WinPaint(WindowHandle handle) {
  const int s = Slot(handle, 1);
  console_.SetColor(Whole(foreground[s]), Whole(background[s]));
  for (int r = 1; r <= Whole(height[s]); ++r) {
    console_.Locate(Whole(top[s] + static_cast<float>(r - 1)), Whole(left[s]));
    console_.Write(Blanks(Whole(width[s])));
  }
}

void WindowTable::WinFrame(WindowHandle handle, int /*style: one frame style only*/) {
  const int s = Slot(handle, 1);
  const int l = Whole(left[s]);
  const int t = Whole(top[s]);
  const int w = Whole(width[s]);
  const int h = Whole(height[s]);
  const int right = Whole(left[s] + width[s] - 1.0F);
  const int bottom = Whole(top[s] + height[s] - 1.0F);
  // Glyph by glyph, each a one-character write, as a frame has always been drawn.
  auto edge = [&](int row, char middle) {
    console_.Locate(row, l);
    console_.Write(std::string_view(&FullBlock, 1));
    for (int i = 0; i < w - 2; ++i) console_.Write(std::string_view(&middle, 1));
    console_.Write(std::string_view(&FullBlock, 1));
  };
  edge(t, UpperHalf);
  edge(bottom, LowerHalf);
  for (int i = 1; i <= h - 2; ++i) {
    console_.Locate(t + i, l);
    console_.Write(std::string_view(&LeftHalf, 1));
    console_.Locate(t + i, right);
    console_.Write(std::string_view(&RightHalf, 1));
  }
}

void WindowTable::WinPrint(WindowHandle handle, int dx, int dy, std::string_view text) {
  const int s = Slot(handle, 1);
  console_.Locate(Whole(top[s] + static_cast<float>(dy)), Whole(left[s] + static_cast<float>(dx)));
  console_.Write(text);
}

void WindowTable::WinClose(WindowHandle handle) {
  if (handle == AllWindows) {
    for (int slot = 1; slot <= MaxWindows; ++slot) inUse[slot] = 0;
    return;
  }
  inUse[Slot(handle, 0)] = 0;
}

}  // namespace qel
