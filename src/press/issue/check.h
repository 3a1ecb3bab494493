#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "news/news_file.h"
#include "press/issue/diagnostic.h"

namespace qel {

// A message about a data file. An error makes the reader show "Data File
// Not Found or Damaged" on its way through the issue, or break its own
// screen (a title that runs over the menu window's frame); a warning is
// something it shows badly. Check names the file's byte where build names
// a column: `column` stays 0.
struct Finding : Diagnostic {
  std::int64_t byte = 0;  // counted from 1, as positions are; 0 with line 0
  // For an error: the reader meets its error screen, rather than drawing a
  // screen broken.
  bool errorScreen = true;
};

struct CheckReport {
  std::vector<Finding> findings;
  int entries = 0;  // in the index section
  // For each entry, the lines of its article before its "###", read as
  // the pager reads them; nothing where the reader cannot read to there.
  std::vector<std::optional<std::int64_t>> articleLines;

  int Count(Finding::Severity severity) const;
  // No error: the reader shows the issue whole.
  bool Passes() const { return Count(Finding::Severity::Error) == 0; }
  // No error that leads to the error screen: the reader opens every
  // article and pages it to its end.
  bool ReaderShowsEveryArticle() const;
};

// Reads a data file by the reader's own rules, the index and then every
// article to its "###", and reports every problem on the way.
CheckReport CheckIssue(NewsStore& store);

}  // namespace qel
