#pragma once

#include <stdexcept>

namespace qel {

// A command cannot do its work (a file that cannot be read or written, a
// refused build): the tool says what() and exits 1.
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command line asks for something the tool does not have: exit 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qel
