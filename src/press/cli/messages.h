#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// A message line safe to print on a terminal: control characters and
// bytes that are not UTF-8 in it (from a file name, a key, an option) are
// shown escaped, as the reader shows names, so that they cannot move the
// cursor, recolour or retitle the terminal, or start a line of their own.
std::string SafeLine(std::string_view line);

// "1 error", "2 errors", "5,001 errors".
std::string Plural(std::int64_t count, const std::string& noun);

// 4980 as "4,980".
std::string WithThousands(std::int64_t count);

// A line of a report, and the kind it is counted under: a plural noun
// phrase ("lines wider than the screen") that the line telling how many
// more there are names.
struct ReportLine {
  std::string kind;
  std::string text;
};

// The kind of a message of `family` (see Diagnostic and Finding), or,
// with none, of the message `text` alone.
std::string KindOf(std::string_view family, const std::string& text);

// After this many lines of one kind, one line tells how many more there are.
inline constexpr int ShownOfOneKind = 20;

// Prints each line made safe (SafeLine), except that after ShownOfOneKind lines
// of a kind it prints `prefix` "... and N more KIND" in place of the rest
// of that kind, unless `all`. `uncounted`: lines of a kind left out of
// `lines` (which holds more than ShownOfOneKind of that kind), counted only.
void PrintReport(std::ostream& out, const std::vector<ReportLine>& lines, bool all, const std::string& prefix,
                 const std::map<std::string_view, std::int64_t>& uncounted = {});

// The lines of a report counted by kind as they are found, so that a long
// list need not be held: only the lines PrintReport shows, or puts "... and
// N more" in place of, are needed. A kind's lines must be found in the
// order they are printed.
class ReportTally {
 public:
  explicit ReportTally(bool all) : all_(all) {}
  // Counts a line of `kind`; whether PrintReport needs it.
  bool Needs(const std::string& kind);
  // PrintReport of the needed lines, in order, saying how many more each
  // kind had.
  void Print(std::ostream& out, const std::vector<ReportLine>& needed, const std::string& prefix) const;

 private:
  bool all_;
  std::map<std::string, std::int64_t, std::less<>> total_;
};

}  // namespace qel
