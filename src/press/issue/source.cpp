#include "press/issue/source.h"

#include <algorithm>

namespace qel {
namespace {

constexpr char ArticleMark = '@';

// Gathers what the reader finds into articles.
class Collector final : public SourceHandler {
 public:
  void Title(const SourceLine& title) override { articles.push_back({title, {}}); }
  void Body(const SourceLine& line) override { articles.back().body.push_back(line); }
  void ArticleEnd() override {}

  std::vector<SourceArticle> articles;
};

}  // namespace

std::vector<SourceArticle> ParseSource(std::string_view source) {
  Collector collector;
  SourceReader reader(collector);
  reader.Feed(source);
  reader.End();
  return std::move(collector.articles);
}

void SourceReader::Feed(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(piece);
      return;
    }
    if (partial_.empty()) {
      Line(piece.substr(0, end));
    } else {
      partial_.append(piece.substr(0, end));
      Line(partial_);
      partial_.clear();
    }
    piece.remove_prefix(end + 1);
  }
}

void SourceReader::End() {
  if (!partial_.empty()) Line(partial_);
  partial_.clear();
  if (inArticle_) handler_.ArticleEnd();
  inArticle_ = false;
}

void SourceReader::Line(std::string_view text) {
  ++number_;
  if (text.ends_with('\r')) text.remove_suffix(1);
  const bool escaped = text.starts_with("@@");
  if (!escaped && text.starts_with(ArticleMark)) {
    if (inArticle_) handler_.ArticleEnd();
    inArticle_ = true;
    emptyLines_ = 0;
    const std::size_t skip = text.starts_with("@ ") ? 2 : 1;
    line_.number = number_;
    line_.column = static_cast<std::int64_t>(1 + skip);
    line_.text.assign(text.substr(skip));
    handler_.Title(line_);
    return;
  }
  if (!inArticle_) return;
  if (text.empty()) {
    ++emptyLines_;
    return;
  }
  for (; emptyLines_ > 0; --emptyLines_) {
    line_.number = number_ - emptyLines_;
    line_.column = 1;
    line_.text.clear();
    handler_.Body(line_);
  }
  line_.number = number_;
  line_.column = escaped ? 2 : 1;
  line_.text.assign(escaped ? text.substr(1) : text);
  handler_.Body(line_);
}

void SourceInMemory::Read(const std::function<void(std::string_view)>& take) {
  for (std::size_t at = 0; at < bytes_.size(); at += piece_) take(bytes_.substr(at, piece_));
}

}  // namespace qel
