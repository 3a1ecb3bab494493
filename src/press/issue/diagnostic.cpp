/*
 * A stable sort on (line, column, severity); Error comes before Warning because it is declared
 * first in the enum.
 */
#include "press/issue/diagnostic.h"

#include <algorithm>
#include <tuple>

namespace qel {

void SortByPlace(std::vector<Diagnostic>& diagnostics) {
  std::stable_sort(diagnostics.begin(), diagnostics.end(), [](const Diagnostic& a, const Diagnostic& b) {
    return std::tie(a.line, a.column, a.severity) < std::tie(b.line, b.column, b.severity);
  });
}

}  // namespace qel
