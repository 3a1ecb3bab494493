#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// `text` safe to print on a terminal, on one line: control characters
// (C0, DEL, C1) and bytes that are not UTF-8 are shown escaped (\e, \n,
// \x07, \u009b), so that a file name or a key cannot move the cursor,
// recolour or retitle the terminal, or start a line of its own.
std::string Printable(std::string_view text);

// "1 error", "2 errors", "5,001 errors".
std::string Plural(std::int64_t count, const std::string& noun);

// 4980 as "4,980".
std::string WithThousands(std::int64_t count);

// A line of a report, and the kind it is counted under.
struct ReportLine {
  std::string kind;
  std::string text;
};

// After this many lines of one kind, one line tells how many more there are.
inline constexpr int ShownOfOneKind = 20;

// Prints each line made Printable, except that after ShownOfOneKind lines
// of a kind it prints `prefix` "... and N more of the same kind" in place
// of the rest of that kind, unless `all`.
void PrintReport(std::ostream& out, const std::vector<ReportLine>& lines, bool all, const std::string& prefix);

}  // namespace qel
