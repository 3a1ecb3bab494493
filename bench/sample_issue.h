#pragma once

#include <cstdio>
#include <string>

namespace qel::bench {

inline constexpr int SampleArticles = 15;

// The text of a long article: lines of 60 to 79 characters, CR LF ended,
// closed by the end marker.
inline std::string LongArticle(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  for (int n = 0; text.size() < bytes; ++n) {
    text.append(60 + n % 20, static_cast<char>('a' + n % 26));
    text += "\r\n";
  }
  return text + "###\r\n";
}

// A whole issue with 15 entries; every entry names the one long article.
inline std::string SampleIssue(const std::string& article) {
  std::string index;
  const std::size_t indexSize = SampleArticles * (std::string("Article 00").size() + 8) + 2;
  for (int k = 1; k <= SampleArticles; ++k) {
    char line[32];
    std::snprintf(line, sizeof line, "Article %02d %05zu\r\n", k, indexSize + 1);
    index += line;
  }
  return index + "\r\n" + article;
}

}  // namespace qel::bench
