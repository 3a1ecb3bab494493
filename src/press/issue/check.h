#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "news/news_file.h"

namespace qel {

struct Finding {
  // An error makes the reader show "Data File Not Found or Damaged" on its
  // way through the issue, or break its own screen (a title that runs over
  // the menu window's frame); a warning is something it shows badly.
  enum class Severity { Error, Warning };
  Severity severity;
  std::int64_t line;  // from 1; 0: the file as a whole
  std::int64_t byte;  // counted from 1, as positions are; 0 with line 0
  std::string text;
  // Findings of one kind are counted together when there are many; empty:
  // the finding is a kind of its own.
  std::string_view family = {};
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
