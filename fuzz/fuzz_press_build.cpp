// Arbitrary bytes as an issue's source. Whatever qel-press build accepts,
// qel-press check must pass and the reader must show to the end of every
// article: build never writes a file that the reader rejects, nor one
// whose menu a tab in a title would break. And the source read in small
// pieces, its lines in short parts, builds the same as read whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "news/news_file.h"
#include "press/issue/build.h"
#include "press/issue/check.h"
#include "press/issue/headless.h"
#include "reader/reader.h"
#include "require.h"

namespace {

bool SameDiagnostics(const std::vector<qel::Diagnostic>& a, const std::vector<qel::Diagnostic>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const qel::Diagnostic& x, const qel::Diagnostic& y) {
    return x.severity == y.severity && x.line == y.line && x.column == y.column && x.text == y.text;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  const qel::BuildResult result = qel::BuildIssue(source);
  // Pieces of 1 to 7 bytes, and long lines read in parts of 16 to 23.
  const std::uint8_t last = size == 0 ? 0 : data[size - 1];
  qel::SourceInMemory pieces(source, 1 + last % 7);
  const std::size_t linePart = 16 + last / 32;
  const qel::IssuePlan plan = qel::PlanIssue(pieces, {}, linePart);
  qel::fuzz::Require(SameDiagnostics(plan.diagnostics, result.diagnostics), "pieces find what the whole finds");
  if (result.Errors().empty()) {
    std::string issue;
    qel::fuzz::Require(qel::WriteIssue(pieces, plan, [&issue](std::string_view piece) { issue += piece; }, linePart),
                       "pieces read the same twice");
    qel::fuzz::Require(issue == result.issue, "pieces build what the whole builds");
  }
  qel::fuzz::Require(result.Errors().empty() != result.issue.empty(), "an issue exactly when there is no error");
  if (!result.Errors().empty()) return 0;
  qel::MemoryNewsStore store(result.issue);
  // A tab in a title breaks the menu's window: build refuses it.
  const std::size_t indexEnd = result.issue.find("\r\n\r\n");
  qel::fuzz::Require(result.issue.substr(0, indexEnd).find('\t') == std::string::npos, "no tab in a title");
  const qel::CheckReport report = qel::CheckIssue(store);
  qel::fuzz::Require(report.Passes(), "check passes what build writes",
                     report.findings.empty() ? "" : report.findings.front().text);
  qel::fuzz::Require(qel::TourStatus(store) == qel::ExitQuit, "the reader shows what build writes");
  return 0;
}
