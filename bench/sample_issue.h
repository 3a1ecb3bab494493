#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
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

// A fresh directory holding NEWS0001.QEL; removed with the object.
class IssueDir {
 public:
  explicit IssueDir(const std::string& issue) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::ofstream(path_ / "NEWS0001.QEL", std::ios::binary) << issue;
  }
  IssueDir(const IssueDir&) = delete;
  IssueDir& operator=(const IssueDir&) = delete;
  ~IssueDir() { std::filesystem::remove_all(path_); }

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qel::bench
