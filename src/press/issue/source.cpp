#include "press/issue/source.h"

namespace qel {
namespace {

constexpr char ArticleMark = '@';

// The source's lines with their LF or CR LF removed; the text after the
// last LF is a line only when it is not empty.
std::vector<SourceLine> SplitLines(std::string_view source) {
  std::vector<SourceLine> lines;
  std::int64_t number = 0;
  while (!source.empty()) {
    const std::size_t end = source.find('\n');
    std::string_view text = source.substr(0, end);
    source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    lines.push_back({++number, 1, std::string(text)});
  }
  return lines;
}

SourceLine Title(const SourceLine& line) {
  const std::size_t skip = line.text.starts_with("@ ") ? 2 : 1;
  return {line.number, static_cast<std::int64_t>(1 + skip), line.text.substr(skip)};
}

void DropTrailingEmptyLines(std::vector<SourceLine>& body) {
  while (!body.empty() && body.back().text.empty()) body.pop_back();
}

}  // namespace

std::vector<SourceArticle> ParseSource(std::string_view source) {
  std::vector<SourceArticle> articles;
  for (SourceLine& line : SplitLines(source)) {
    const bool escaped = line.text.starts_with("@@");
    if (!escaped && line.text.starts_with(ArticleMark)) {
      articles.push_back({Title(line), {}});
    } else if (!articles.empty()) {
      if (escaped) {
        line.text.erase(0, 1);
        line.column = 2;
      }
      articles.back().body.push_back(std::move(line));
    }
  }
  for (SourceArticle& article : articles) DropTrailingEmptyLines(article.body);
  return articles;
}

}  // namespace qel
