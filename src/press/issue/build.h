#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// A message about a place in the source.
struct Diagnostic {
  std::int64_t line = 0;    // from 1; 0: the source as a whole
  std::int64_t column = 0;  // in characters, from 1; 0: the line as a whole
  std::string text;
  // Messages of one kind are counted together when there are many; empty:
  // the message is a kind of its own.
  std::string_view family = {};
};

struct BuildResult {
  std::string issue;  // the data file's bytes; empty when there are errors
  std::vector<Diagnostic> errors;
  std::vector<Diagnostic> warnings;
};

// Turns a source (see ParseSource) into a data file: the index with each
// article's byte position, an empty line, and the articles, each ended by
// "###", all in code page 437 with CR LF line ends. Refuses, with an error
// for each, whatever the reader would reject or could not show as written;
// warns of lines wider than the screen. Pure.
BuildResult BuildIssue(std::string_view source);

}  // namespace qel
