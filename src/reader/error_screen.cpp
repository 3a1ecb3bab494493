#include <string_view>

#include "reader/reader.h"

namespace qel {

void Reader::DataErrorScreen() {
  if (state_.inMainLoop == 1) {
    console_.SetColor(7, 0, 0);
    console_.Clear();
  }
  const WindowHandle handle = windows_.WinOpen(20, 10, 40, 3, 1, 7);
  windows_.WinFrame(handle, 5);
  windows_.WinPrint(handle, 5, 1, "Data File Not Found or Damaged");
  file_.Close();
  EndProgram(ExitDamaged, 13, 1);  // below the window
}

}  // namespace qel
