#include "press/cli/messages.h"

#include <map>
#include <ostream>

#include "base/shown_name.h"

namespace qel {

std::string SafeLine(std::string_view line) { return ShownName(line); }

std::string WithThousands(std::int64_t count) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (count < 0 ? "-" : "") + digits;
}

std::string Plural(std::int64_t count, const std::string& noun) {
  return WithThousands(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string KindOf(std::string_view family, const std::string& text) {
  return family.empty() ? "like \"" + text + "\"" : std::string(family);
}

void PrintReport(std::ostream& out, const std::vector<ReportLine>& lines, bool all, const std::string& prefix,
                 const std::map<std::string_view, std::int64_t>& uncounted) {
  std::map<std::string_view, std::int64_t> total(uncounted);
  for (const ReportLine& line : lines) ++total[line.kind];
  std::map<std::string_view, int> shown;
  for (const ReportLine& line : lines) {
    const int count = ++shown[line.kind];
    if (all || count <= ShownOfOneKind) {
      out << SafeLine(line.text) << '\n';
    } else if (count == ShownOfOneKind + 1) {
      out << SafeLine(prefix + "... and " + WithThousands(total[line.kind] - ShownOfOneKind) + " more " + line.kind)
          << '\n';
    }
  }
}

}  // namespace qel
