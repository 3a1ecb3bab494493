#pragma once

#include <stdexcept>

namespace qel {

// The program's one failure: raised wherever the reader cannot go on, and
// caught in one place only, the reader's failure route. The text says what
// failed, for tools and tests; the reader itself never shows it.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qel
