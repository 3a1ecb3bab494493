/*
 * Maps bytes to line numbers in one forward scan, keeping the current and next line starts.
 */
#include "press/issue/line_map.h"

namespace qel {

LineMap::LineMap(NewsStore& store) : file_(store) {
  file_.Open();
  nextStart_ = ScanLine();
}

LineMap::Place LineMap::Locate(std::int64_t byte) {
  // A nextStart_ of 0 means the last line runs to the end of the file, so every later byte stays
  // on it.
  while (nextStart_ != 0 && nextStart_ <= byte) {
    start_ = nextStart_;
    ++line_;
    nextStart_ = ScanLine();
  }
  return {line_, start_ == byte};
}

std::int64_t LineMap::ScanLine() {
  for (auto byte = file_.NextByte(); byte; byte = file_.NextByte()) {
    if (*byte == CarriageReturn) {
      file_.NextByte();
      return file_.NextPosition();
    }
  }
  return 0;
}

}  // namespace qel
