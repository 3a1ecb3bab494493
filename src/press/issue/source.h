#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// One line of an issue's source, its line end removed.
struct SourceLine {
  std::int64_t number = 0;  // in the source, from 1
  std::int64_t column = 1;  // the source column of text's first character
  std::string text;         // UTF-8, not yet checked
};

struct SourceArticle {
  SourceLine title;
  std::vector<SourceLine> body;
};

// The articles of a source: a line that begins with "@" starts one and the
// rest of it, less one leading blank, is the title; the lines up to the
// next such line are its body, "@@" standing for a body line's leading
// "@". Empty lines at the end of a body are dropped. Lines before the
// first article are the editor's notes. Lines end in LF or CR LF.
std::vector<SourceArticle> ParseSource(std::string_view source);

}  // namespace qel
