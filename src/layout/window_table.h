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
// exists but is never handed out, so that 0 can mean "no window").
class WindowTable {
 public:
  explicit WindowTable(Console& console) : console_(console) {}
  // `other`'s windows, drawn from now on onto `console`.
  WindowTable(Console& console, const WindowTable& other) : console_(console), windows_(other.windows_) {}

  // Takes the lowest free slot, records the window and paints it; 0 (and
  // nothing changed) when both slots are taken.
  WindowHandle WinOpen(int left, int top, int width, int height, int foreground, int background);
  void WinPaint(WindowHandle handle);
  void WinFrame(WindowHandle handle);
  void WinPrint(WindowHandle handle, int dx, int dy, std::string_view text);
  // A slot, or AllWindows; closing leaves the window's cells on the screen,
  // and the slot keeps its geometry until it is opened again.
  void WinClose(WindowHandle handle);

 private:
  struct Window {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int foreground = 0;
    int background = 0;
    bool inUse = false;
  };

  // Checks a handle against [lowest, MaxWindows]; raises qel::Failure
  // otherwise so the table is never indexed outside its slots.
  static int Slot(WindowHandle handle, int lowest);

  Console& console_;
  std::array<Window, MaxWindows + 1> windows_{};
};

}  // namespace qel
