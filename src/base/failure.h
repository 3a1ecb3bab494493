#pragma once

#include <stdexcept>

namespace qel {

// The program's one failure: raised wherever the reader cannot go on. In
// the reader it is caught in one place only, the failure route; qel-press,
// which runs the reader's steps on files it judges, catches it wherever it
// turns the failure into a finding or a message. The text says what
// failed, for tools and tests; the reader itself never shows it.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qel
