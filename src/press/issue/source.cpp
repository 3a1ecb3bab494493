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
  void LineGoesOn(std::string_view more) override {
    SourceArticle& article = articles.back();
    (article.body.empty() ? article.title : article.body.back()).text.append(more);
  }
  void LineEnds() override {}
  void ArticleEnd() override {}

  std::vector<SourceArticle> articles;
};

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<SourceArticle> ParseSource(std::string_view source) {
  Collector collector;
  SourceReader reader(collector);
  reader.Feed(source);
  reader.End();
  return std::move(collector.articles);
}

SourceReader::SourceReader(SourceHandler& handler, std::size_t linePart)
    : handler_(handler), linePart_(std::max<std::size_t>(linePart, 16)) {}

void SourceReader::Feed(std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t end = piece.find('\n');
    if (end == std::string_view::npos) {
      while (!piece.empty()) {
        const std::size_t take = std::min(piece.size(), linePart_ - std::min(linePart_ - 1, partial_.size()));
        partial_.append(piece.substr(0, take));
        piece.remove_prefix(take);
        if (partial_.size() >= linePart_) Part();
      }
      return;
    }
    if (partial_.empty()) {
      Line(piece.substr(0, end), true);
    } else {
      partial_.append(piece.substr(0, end));
      Line(partial_, true);
      partial_.clear();
    }
    piece.remove_prefix(end + 1);
  }
}

void SourceReader::End() {
  if (!partial_.empty() || lineBegun_) Line(partial_, true);
  partial_.clear();
  if (inArticle_) handler_.ArticleEnd();
  inArticle_ = false;
}

// Gives the start of a long line, or its next part, and keeps the last few
// bytes: the line's end may be a CR LF, and a character may go on in the
// next piece. The part ends before a byte that begins a character, or
// before a byte that cannot be in one (a fourth continuation byte in a
// row), so that what the part holds reads the same as in the whole line.
void SourceReader::Part() {
  std::size_t cut = partial_.size() - 4;
  bool strayRun = true;
  for (std::size_t k = 0; k < 4; ++k) strayRun = strayRun && IsContinuationByte(partial_[cut - k]);
  if (!strayRun) {
    while (IsContinuationByte(partial_[cut])) --cut;
  }
  Line(std::string_view(partial_).substr(0, cut), false);
  partial_.erase(0, cut);
}

void SourceReader::NotesGoOn(std::size_t bytes) {
  notesRun_ += bytes;
  if (notesRun_ > MaxNotesLine) handler_.NotesTooLong(number_);
}

void SourceReader::Line(std::string_view text, bool whole) {
  if (lineBegun_) {
    if (whole && text.ends_with('\r')) text.remove_suffix(1);
    if (lineIsNotes_) NotesGoOn(text.size());
    if (!lineIsNotes_ && !text.empty()) handler_.LineGoesOn(text);
    if (whole) {
      if (!lineIsNotes_) handler_.LineEnds();
      lineBegun_ = false;
    }
    return;
  }
  ++number_;
  if (whole && text.ends_with('\r')) text.remove_suffix(1);
  lineBegun_ = !whole;
  lineIsNotes_ = false;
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
    if (whole) handler_.LineEnds();
    return;
  }
  if (!inArticle_) {
    lineIsNotes_ = true;
    notesRun_ = 0;
    NotesGoOn(text.size());
    return;
  }
  if (text.empty()) {
    ++emptyLines_;
    return;
  }
  for (; emptyLines_ > 0; --emptyLines_) {
    line_.number = number_ - emptyLines_;
    line_.column = 1;
    line_.text.clear();
    handler_.Body(line_);
    handler_.LineEnds();
  }
  line_.number = number_;
  line_.column = escaped ? 2 : 1;
  line_.text.assign(escaped ? text.substr(1) : text);
  handler_.Body(line_);
  if (whole) handler_.LineEnds();
}

void SourceInMemory::Read(const std::function<void(std::string_view)>& take) {
  for (std::size_t at = 0; at < bytes_.size(); at += piece_) take(bytes_.substr(at, piece_));
}

}  // namespace qel
