#include <string_view>

#include "reader/geometry.h"
#include "reader/reader.h"

namespace qel {

ProgramEnd Reader::DataErrorScreen() {
  // Before the menu has drawn, the window goes over what the screen showed
  // when the program started.
  if (state_.screenDrawn) ClearScreen(colors::Plain);
  place_ = {ReaderPlace::Kind::Damaged};
  const WindowPlace& place = ErrorWindowPlace;
  const WindowHandle handle = windows_.WinOpen(place.left, place.top, place.width, place.height,
                                               colors::ErrorWindow.foreground, colors::ErrorWindow.background);
  windows_.WinFrame(handle);
  windows_.WinPrint(handle, MessageInset, 1, "Data File Not Found or Damaged");
  // The shell's prompt goes below the window, on rows erased for it.
  return EndProgram({ExitDamaged, place.top + place.height, 1});
}

}  // namespace qel
