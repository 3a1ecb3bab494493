#pragma once

#include <array>
#include <string_view>

#include "console/console.h"

namespace qel {

inline constexpr int MaxWindows = 2;
inline constexpr int AllWindows = -1;
// A slot number 1 to MaxWindows; 0 means no window was obtained.
using WindowHandle = int;

// Rectangular windows drawn straight onto the console: two slots (slot 0
// exists but is never handed out). Fields are 4-byte reals, as the table
// has always stored them; callers pass whole numbers.
class WindowTable {
 public:
  explicit WindowTable(Console& console) : console_(console) {}

  // Takes the lowest free slot, records the window and paints it; 0 (and
  // nothing changed) when both slots are taken.
  WindowHandle WinOpen(int left, int top, int width, int height, int foreground, int background);
  void WinPaint(WindowHandle handle);
  void WinFrame(WindowHandle handle, int style);
  void WinPrint(WindowHandle handle, int dx, int dy, std::string_view text);
  // A slot, or AllWindows; closing leaves the window's cells on the screen.
  void WinClose(WindowHandle handle);

  bool InUse(int slot) const { return inUse[Slot(slot, 0)] != 0; }

  // The seven parallel fields, indexed by slot.
  std::array<float, MaxWindows + 1> left{}, top{}, width{}, height{}, foreground{},
      background{}, inUse{};

 private:
  // Checks a handle against [lowest, MaxWindows]; raises qel::Failure
  // otherwise so the table is never indexed outside its slots.
  static int Slot(WindowHandle handle, int lowest);

  Console& console_;
};

}  // namespace qel
