#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Data files written for the tests: well-formed issues, and every road into
// the reader's error screen. The end-to-end tests run the real reader on
// them; the editor's tool must judge each the way the reader does.
namespace qel::fixtures {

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

// A data file that leads the reader to "Data File Not Found or Damaged".
struct DamagedIssue {
  const char* name;
  std::string file;  // empty: no data file at all
  std::string keys;  // typed once the menu shows
  bool cleared;      // the failure comes after the menu showed, so the screen is cleared first
};

inline std::vector<DamagedIssue> DamagedIssues() {
  const std::string title73(73, 'T');
  std::string noMarker = BuildIssue({{"Runs off", NumberedLines(3)}});
  noMarker.resize(noMarker.size() - 5);  // drop the last "###\r\n"
  return {
      {"missing file", "", "", false},
      {"empty file", " ", "", false},
      {"short index line", "Title 00020\r\nabc\r\n\r\n###\r\n", "", false},
      {"LF-only line ends", "Title 00014\n\nLine\n###\n", "", false},
      {"title of 73 characters", BuildIssue({{title73, NumberedLines(2)}}), "", true},
      {"missing end marker", noMarker, "\r", true},
      {"position 0", "Zero 00000\r\n\r\nLine\r\n###\r\n", "\r", true},
      {"position past the end", "Far 09999\r\n\r\nLine\r\n###\r\n", "\r", true},
  };
}

}  // namespace qel::fixtures
