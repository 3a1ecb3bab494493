#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "press/issue/diagnostic.h"

namespace qel {

struct BuildResult {
  std::string issue;  // the data file's bytes; empty when there are errors
  std::vector<Diagnostic> diagnostics;  // errors and warnings, in the order of the source

  std::vector<Diagnostic> Of(Diagnostic::Severity severity) const;
  std::vector<Diagnostic> Errors() const { return Of(Diagnostic::Severity::Error); }
  std::vector<Diagnostic> Warnings() const { return Of(Diagnostic::Severity::Warning); }
};

// Turns a source (see ParseSource) into a data file: the index with each
// article's byte position, an empty line, and the articles, each ended by
// "###", all in code page 437 with CR LF line ends. Refuses, with an error
// for each, whatever the reader would reject or could not show as written;
// warns of lines wider than the screen. Pure.
BuildResult BuildIssue(std::string_view source);

}  // namespace qel
