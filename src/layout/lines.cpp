#include "layout/lines.h"

#include <string>

#include "base/failure.h"

namespace qel {

std::string_view Blanks(int n) {
  if (n < 0) throw Failure("negative blank count " + std::to_string(n));
  return BlankRun.substr(0, static_cast<std::size_t>(n));
}

void CenterLine(Console& console, std::string_view text) {
  const int half = static_cast<int>(text.size() / 2);
  console.Write(Blanks(40 - half));
  console.Write(text);
  // 39, not 40: an even-length text leaves column 80 alone.
  console.Write(Blanks(39 - half));
}

void ClearBody(Console& console) {
  console.SetColor(15, 0);
  for (int r = 1; r <= 21; ++r) {
    console.Locate(r + 2, 1);
    console.Write(Blanks(80));
  }
}

}  // namespace qel
