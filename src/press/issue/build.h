#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "press/issue/diagnostic.h"
#include "press/issue/source.h"

namespace qel {

// Turning a source (see SourceReader) into a data file: the index with each
// article's byte position, an empty line, and the articles, each ended by
// "###", all in code page 437 with CR LF line ends. Whatever the reader
// would reject or could not show as written is an error; a line wider than
// the screen is a warning.
//
// The source is read twice and never held whole, nor even one long line: once to find every error
// and warning and to learn the index (PlanIssue), once more to write the
// articles after the index (WriteIssue).

// What the first reading learns.
struct IssuePlan {
  std::vector<Diagnostic> diagnostics;  // those held (see PlanIssue), in the order of the source
  std::int64_t errors = 0;              // found, held or not
  std::int64_t warnings = 0;
  std::vector<std::string> titles;  // in code page 437
  std::vector<std::int64_t> sizes;  // of each article in the data file, its "###" line included
};

// Whether the plan is to hold a message. It is asked of each as it is
// found, and messages of one family, or of one text where there is no
// family, are found in the order of the source.
using KeepDiagnostic = std::function<bool(const Diagnostic&)>;

// The first reading. Holds every message, or those `keep` says, and about
// `linePart` bytes of the source at most (see SourceReader).
IssuePlan PlanIssue(SourceBytes& source, const KeepDiagnostic& keep = {}, std::size_t linePart = SourceLinePart);

// Puts the data file of a plan with no error, in pieces. False when the
// source reads differently from the first time (it changed meanwhile):
// what was put is then no issue and must be thrown away.
bool WriteIssue(SourceBytes& source, const IssuePlan& plan, const std::function<void(std::string_view)>& put,
                std::size_t linePart = SourceLinePart);

struct BuildResult {
  std::string issue;                    // the data file's bytes; empty when there are errors
  std::vector<Diagnostic> diagnostics;  // errors and warnings, in the order of the source

  std::vector<Diagnostic> Of(Diagnostic::Severity severity) const;
  std::vector<Diagnostic> Errors() const { return Of(Diagnostic::Severity::Error); }
  std::vector<Diagnostic> Warnings() const { return Of(Diagnostic::Severity::Warning); }
};

// Both readings over bytes in memory. Pure.
BuildResult BuildIssue(std::string_view source);

}  // namespace qel
