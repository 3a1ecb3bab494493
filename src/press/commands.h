#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qel {

// The exit statuses of qel-press.
inline constexpr int PressDone = 0;
inline constexpr int PressProblems = 1;  // problems found, work refused, a file unreadable
inline constexpr int PressUsage = 2;

// The whole tool: `args` are the command line without the program's name.
// Results go to `out`, errors and warnings to `err`, one line each.
int RunPress(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qel
