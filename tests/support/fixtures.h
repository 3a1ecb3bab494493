#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Data files written for the tests: well-formed issues, and every road into
// the reader's error screen. The end-to-end tests run the real reader on
// them; the editor's tool must judge each the way the reader does.
namespace qel::fixtures {

// One line of an index: its text and, for an article number k of 1 or
// more, a blank and the first byte of body k in five digits after it.
struct IndexLine {
  std::string text;
  int article = 0;
};

// A data file from its index lines and its article bodies, each body as it
// stands (its own line ends and "###", or none on purpose): the index with
// the positions worked out, the empty line, the bodies.
inline std::string AssembleIssue(const std::vector<IndexLine>& index, const std::vector<std::string>& bodies) {
  std::size_t indexBytes = 2;  // the empty line
  for (const IndexLine& line : index) indexBytes += line.text.size() + (line.article > 0 ? 6 : 0) + 2;
  std::vector<std::size_t> starts;
  std::size_t next = indexBytes + 1;
  for (const std::string& body : bodies) {
    starts.push_back(next);
    next += body.size();
  }
  std::string file;
  for (const IndexLine& line : index) {
    file += line.text;
    if (line.article > 0) {
      char position[8];
      std::snprintf(position, sizeof position, " %05zu", starts.at(static_cast<std::size_t>(line.article - 1)));
      file += position;
    }
    file += "\r\n";
  }
  file += "\r\n";
  for (const std::string& body : bodies) file += body;
  return file;
}

struct FixtureArticle {
  std::string title;
  std::vector<std::string> lines;
};

// A well-formed data file: each article's lines ended by CR LF and "###".
inline std::string BuildIssue(const std::vector<FixtureArticle>& articles) {
  std::vector<IndexLine> index;
  std::vector<std::string> bodies;
  for (const FixtureArticle& a : articles) {
    index.push_back({a.title, static_cast<int>(index.size()) + 1});
    std::string body;
    for (const std::string& line : a.lines) body += line + "\r\n";
    bodies.push_back(body + "###\r\n");
  }
  return AssembleIssue(index, bodies);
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
