#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qel::e2e {

struct FixtureArticle {
  std::string title;
  std::vector<std::string> lines;
};

// A well-formed data file: the index with computed positions, the empty
// line, each article ended by "###", every line ended by CR LF.
inline std::string BuildIssue(const std::vector<FixtureArticle>& articles) {
  std::size_t indexBytes = 2;  // the empty line
  for (const FixtureArticle& a : articles) indexBytes += a.title.size() + 6 + 2;
  std::string index;
  std::string bodies;
  for (const FixtureArticle& a : articles) {
    char position[8];
    std::snprintf(position, sizeof position, " %05zu", indexBytes + bodies.size() + 1);
    index += a.title + position + "\r\n";
    for (const std::string& line : a.lines) bodies += line + "\r\n";
    bodies += "###\r\n";
  }
  return index + "\r\n" + bodies;
}

// "Line 1" ... "Line n".
inline std::vector<std::string> NumberedLines(int n, const std::string& prefix = "Line ") {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

}  // namespace qel::e2e
