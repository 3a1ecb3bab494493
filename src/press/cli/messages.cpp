/*
 * Formats report messages: counts with thousands separators and plurals, and report lines capped
 * at ShownOfOneKind per kind. The lines come either from a full list (PrintReport) or from the
 * lines a ReportTally chose while counting (Needs, then Print on the same tally).
 */
#include "press/cli/messages.h"

#include <functional>
#include <map>
#include <ostream>

#include "base/shown_name.h"

namespace qel {

std::string SafeLine(std::string_view line) { return ShownName(line); }

std::string WithThousands(std::int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  // Commas are inserted from the right every three digits. For 4980, at is 1, giving "4,980"; for
  // 1234567, at is 4 and then 1, giving "1,234,567".
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (count < 0 ? "-" : "") + digits;
}

std::string Plural(std::int64_t count, const std::string& noun) {
  return WithThousands(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string KindOf(std::string_view family, const std::string& text) {
  return family.empty() ? "like \"" + text + "\"" : std::string(family);
}

namespace {

void Print(std::ostream& out, const std::vector<ReportLine>& lines, bool all, const std::string& prefix,
           const std::function<std::int64_t(const std::string&)>& total) {
  std::map<std::string_view, int> shown;
  for (const ReportLine& line : lines) {
    const int count = ++shown[line.kind];
    if (all || count <= ShownOfOneKind) {
      out << SafeLine(line.text) << '\n';
    } else if (count == ShownOfOneKind + 1) {
      out << SafeLine(prefix + "... and " + WithThousands(total(line.kind) - ShownOfOneKind) + " more " + line.kind)
          << '\n';
    }
  }
}

}  // namespace

void PrintReport(std::ostream& out, const std::vector<ReportLine>& lines, bool all, const std::string& prefix,
                 const std::map<std::string_view, std::int64_t>& uncounted) {
  std::map<std::string_view, std::int64_t> total(uncounted);
  for (const ReportLine& line : lines) ++total[line.kind];
  Print(out, lines, all, prefix, [&total](const std::string& kind) { return total[kind]; });
}

bool ReportTally::Needs(const std::string& kind) {
  const std::int64_t count = ++total_[kind];
  // True for the first ShownOfOneKind+1 lines of a kind; the last of these is the line Print
  // replaces with the summary.
  return all_ || count <= ShownOfOneKind + 1;
}

void ReportTally::Print(std::ostream& out, const std::vector<ReportLine>& needed, const std::string& prefix) const {
  qel::Print(out, needed, all_, prefix, [this](const std::string& kind) {
    const auto found = total_.find(kind);
    return found == total_.end() ? 0 : found->second;
  });
}

}  // namespace qel
