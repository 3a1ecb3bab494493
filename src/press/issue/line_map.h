#pragma once

#include <cstdint>

#include "news/news_file.h"

namespace qel {

// Line numbers of bytes in a data file, its lines split where the reader
// splits them: at each CR, the byte after it belonging to the line end.
// Asked about bytes in rising order, it reads the file once.
class LineMap {
 public:
  struct Place {
    std::int64_t line;  // from 1
    bool atLineStart;
  };

  explicit LineMap(NewsStore& store);

  // Where `byte` (counted from 1, no less than the last one asked about) is.
  Place Locate(std::int64_t byte);

 private:
  // Reads over the current line; the number of the byte the next line
  // starts at, or 0 when this one has no CR before the end of the file.
  std::int64_t ScanLine();

  NewsFile file_;
  std::int64_t line_ = 1;
  std::int64_t start_ = 1;
  std::int64_t nextStart_ = 0;
};

}  // namespace qel
