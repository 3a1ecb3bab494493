#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "press/cli/files.h"

namespace qel {

// The exit statuses of qel-press.
inline constexpr int PressDone = 0;
inline constexpr int PressProblems = 1;  // problems found, work refused, a file unreadable
inline constexpr int PressUsage = 2;

// What the tool works with besides its arguments: the standard streams and
// what the process knows of them.
struct PressIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool outIsTerminal = false;
  bool noColor = false;          // NO_COLOR is set and not empty
  std::optional<FileId> inFile;  // the file standard input reads, when it is one
  bool errIsTerminal = false;    // a progress line may show there
};

// The whole tool: `args` are the command line without the program's name.
// Results go to `io.out`; errors and warnings to `io.err`, one line each.
int RunPress(const std::vector<std::string>& args, PressIo& io);

}  // namespace qel
