#include "layout/lines.h"

#include <string>

#include "base/failure.h"

namespace qel {

std::string_view Blanks(int n) {
  if (n < 0) throw Failure("negative blank count " + std::to_string(n));
  return BlankRun.substr(0, static_cast<std::size_t>(n));
}

// An odd length centres on column 41, an even one between 40 and 41.
int CenteredColumn(std::string_view text) { return 41 - static_cast<int>(text.size() / 2); }

void CenterLine(Console& console, std::string_view text) {
  const int before = CenteredColumn(text) - 1;
  console.Write(Blanks(before));
  console.Write(text);
  // One blank fewer after than before: an even-length text leaves column 80 alone.
  console.Write(Blanks(before - 1));
}

void ClearBody(Console& console) {
  console.SetColor(15, 0);
  for (int r = 1; r <= PageLines; ++r) {
    console.Locate(BodyTopRow + r - 1, 1);
    console.Write(Blanks(80));
  }
}

}  // namespace qel
