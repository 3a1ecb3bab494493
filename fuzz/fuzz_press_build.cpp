// Arbitrary bytes as an issue's source. Whatever qel-press build accepts,
// qel-press check must pass and the reader must show to the end of every
// article: build never writes a file that the reader rejects, nor one
// whose menu a tab in a title would break.
#include <cstddef>
#include <cstdint>
#include <string>

#include "news/news_file.h"
#include "press/issue/build.h"
#include "press/issue/check.h"
#include "press/issue/headless.h"
#include "reader/reader.h"
#include "require.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qel::BuildResult result = qel::BuildIssue(std::string(reinterpret_cast<const char*>(data), size));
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
