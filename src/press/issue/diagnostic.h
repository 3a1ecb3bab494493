#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// A message about a place in a file, an error or a warning: build's are
// about a line of a source; check's (Finding, which builds on this) about
// a line of a data file.
struct Diagnostic {
  enum class Severity { Error, Warning };
  Severity severity = Severity::Error;
  std::int64_t line = 0;    // from 1; 0: the file as a whole
  std::int64_t column = 0;  // in characters, from 1; 0: the line as a whole
  std::string text;
  // Messages of one kind are counted together when there are many; empty:
  // the message is a kind of its own.
  std::string_view family = {};
};

// In the order of the file, so that an editor can work down the list: by
// line, then column, then an error before a warning; otherwise in the
// order they were found.
void SortByPlace(std::vector<Diagnostic>& diagnostics);

}  // namespace qel
