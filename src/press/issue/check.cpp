#include "press/issue/check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "base/failure.h"
#include "console/screen.h"
#include "news/article_index.h"
#include "news/position_field.h"
#include "press/issue/acting_codes.h"
#include "press/issue/articles.h"
#include "press/issue/cp437_text.h"
#include "press/issue/source_limits.h"
#include "press/issue/line_map.h"
#include "reader/geometry.h"

namespace qel {
namespace {

constexpr std::uint8_t LineFeed = 10;
constexpr char Tab = '\t';
constexpr std::string_view TooLongText = "the line is longer than 32767 characters, more than the reader can hold";
constexpr std::string_view LfOnlyText =
    "the line never ends: from here on lines end in LF alone, and the reader needs CR LF";

struct Entry {
  int number;         // 1 for the index's first entry
  std::int64_t line;  // of its index line
  std::int64_t byte;
  std::optional<std::int64_t> start;  // its article's first byte, when the field gives 1 or more
  std::string title;
};

// An article on its way through the file.
struct ArticleBeingRead {
  const Entry& entry;
  std::int64_t startLine;
  LineMap& lines;
};

// The lines one article's reading took: from the start of its first line
// up to the line where it stopped (its "###", or a line it could not
// read), which is not one of them.
struct ReadSpan {
  std::int64_t first;
  std::int64_t stop;
};

// Whether the lines an article reads now were read already on an earlier
// article's way, where several entries lead through the same text. An
// earlier reading took the line at byte b only if one of its lines started
// at b; from such a byte on both read the very same lines up to the same
// stop. So it keeps no line, only the readings' bounds, and follows an
// earlier reading again (from its start, a line at a time) only while the
// article is inside it and has met none of its lines yet.
class ReadBefore {
 public:
  // The spans read so far; those added later are not looked at.
  ReadBefore(NewsStore& store, const std::vector<ReadSpan>& spans)
      : store_(store), spans_(spans), followers_(spans.size()) {}

  // Asked of each line the article reads, by its first byte, in rising order.
  bool Took(std::int64_t at) {
    if (at < sameUntil_) return true;
    for (std::size_t k = 0; k < followers_.size(); ++k) {
      const ReadSpan& span = spans_[k];
      std::optional<Follower>& follower = followers_[k];
      if (at >= span.stop) follower.reset();
      if (at < span.first || at >= span.stop) continue;
      if (!follower) follower.emplace(store_, span.first);
      if (follower->ReachLineAt(at)) {
        sameUntil_ = span.stop;
        return true;
      }
    }
    return false;
  }

 private:
  // An earlier reading read over again.
  class Follower {
   public:
    Follower(NewsStore& store, std::int64_t first) : file_(store), next_(first) {}
    // Whether the reading has a line that starts at `at`.
    bool ReachLineAt(std::int64_t at) {
      try {
        if (!file_.IsOpen()) {
          file_.Open();
          file_.Position(next_);
        }
        while (next_ < at) {
          ReadLine(file_);
          next_ = file_.NextPosition();
        }
      } catch (const Failure&) {
        // The file no longer reads as it did: take the line as not read.
        return false;
      }
      return next_ == at;
    }

   private:
    NewsFile file_;
    std::int64_t next_;  // the start of its next line
  };

  NewsStore& store_;
  const std::vector<ReadSpan>& spans_;
  std::vector<std::optional<Follower>> followers_;
  std::int64_t sameUntil_ = 0;  // lines before this byte are an earlier reading's
};

// Why ReadLine gave up on a line.
enum class LineFault { TooLong, LfOnly, NoLineEnd, Unreadable };

std::string Quoted(std::string_view cp437) { return "\"" + GlyphsAsUtf8(cp437) + "\""; }

std::string Article(int number) { return "article " + std::to_string(number); }

// ReadLine gave up on the line that begins at `start`, leaving `file`
// where it stopped.
LineFault WhyUnended(NewsFile& file, std::int64_t start) {
  try {
    // Short of the end of the file, only the length limit stops it.
    if (file.NextByte()) return LineFault::TooLong;
    file.Position(start);
    for (auto byte = file.NextByte(); byte; byte = file.NextByte()) {
      if (*byte == LineFeed) return LineFault::LfOnly;
    }
    return LineFault::NoLineEnd;
  } catch (const Failure&) {
    return LineFault::Unreadable;
  }
}

class Checker {
 public:
  Checker(NewsStore& store, std::size_t warningsKept) : store_(store), file_(store), warningsKept_(warningsKept) {}
  CheckReport Run();

 private:
  bool FileReadable();
  void CheckIndex();
  void IndexLineUnended(std::int64_t line, std::int64_t byte, const Failure& failure);
  void CheckEntry(std::string_view text, std::int64_t line, std::int64_t byte);
  std::optional<std::int64_t> StartOf(std::string_view field, std::int64_t line, std::int64_t byte);
  void CheckArticle(const Entry& entry);
  void ReadArticle(const ArticleBeingRead& reading);
  bool RunsOnInto(const ArticleBeingRead& reading, std::int64_t at);
  void CheckLine(std::string_view text, std::int64_t at, std::int64_t index, LineMap& lines);
  void Took(const ArticleBeingRead& reading, std::int64_t stop);
  void CheckLineEnd(std::string_view text, std::int64_t line, std::int64_t at);
  void CheckTitleTabs();
  void CheckActingCodes(std::string_view text, std::int64_t line, std::int64_t byte, std::string_view where);
  void ArticleUnended(const ArticleBeingRead& reading, std::int64_t at, const Failure& failure);

  void Add(Finding::Severity severity, std::int64_t line, std::int64_t byte, std::string text, std::string_view family) {
    if (severity == Finding::Severity::Warning && !family.empty() && kept_[family]++ >= warningsKept_) {
      ++moreWarnings_[family];
      return;
    }
    findings_.push_back({{severity, line, 0, std::move(text), family}, byte});
  }
  void Error(std::int64_t line, std::int64_t byte, std::string text, std::string_view family = {}) {
    Add(Finding::Severity::Error, line, byte, std::move(text), family);
  }
  void Warning(std::int64_t line, std::int64_t byte, std::string text, std::string_view family = {}) {
    Add(Finding::Severity::Warning, line, byte, std::move(text), family);
  }

  NewsStore& store_;
  NewsFile file_;
  std::vector<Entry> entries_;
  std::vector<Finding> findings_;
  const std::size_t warningsKept_;  // of each family
  std::map<std::string_view, std::size_t> kept_;
  std::map<std::string_view, std::int64_t> moreWarnings_;
  std::vector<std::optional<std::int64_t>> articleLines_;  // by entry, as far as read
  std::vector<ReadSpan> readSpans_;  // the lines examined: those each article's reading took
  std::int64_t bodiesStart_ = 0;      // the first byte after the index section's empty line
};

CheckReport Checker::Run() {
  if (FileReadable()) {
    CheckIndex();
    CheckTitleTabs();
    articleLines_.resize(entries_.size());
    for (const Entry& entry : entries_) {
      if (entry.start) CheckArticle(entry);
    }
  }
  file_.Close();
  return {std::move(findings_), std::move(moreWarnings_), static_cast<int>(entries_.size()), std::move(articleLines_)};
}

bool Checker::FileReadable() {
  try {
    file_.Open();
  } catch (const Failure& failure) {
    // The store's message begins with the file's name, which the report
    // gives already; the reason is what follows the last ": ".
    const std::string_view what = failure.what();
    const std::size_t colon = what.rfind(": ");
    Error(0, 0, "the file cannot be opened: " + std::string(colon == std::string_view::npos ? what : what.substr(colon + 2)));
    return false;
  }
  try {
    CheckNotEmpty(file_);
    return true;
  } catch (const Failure&) {
    Error(0, 0,
          "the file is empty or holds only blanks before its end (a Ctrl-Z counts as the end), so the "
          "reader finds nothing in it");
    return false;
  }
}

void Checker::CheckIndex() {
  file_.Open();
  for (std::int64_t line = 1;; ++line) {
    const std::int64_t byte = file_.NextPosition();
    std::string text;
    try {
      text = ReadLine(file_);
    } catch (const Failure& failure) {
      return IndexLineUnended(line, byte, failure);
    }
    CheckLineEnd(text, line, byte);
    const IndexLineKind kind = KindOfIndexLine(text);
    if (kind == IndexLineKind::Entry) CheckEntry(text, line, byte);
    if (kind != IndexLineKind::End) continue;
    bodiesStart_ = file_.NextPosition();
    if (entries_.empty()) {
      Error(line, byte,
            "the index lists no articles: the reader's menu is empty, and Enter there shows the error screen");
    }
    return;
  }
}

void Checker::IndexLineUnended(std::int64_t line, std::int64_t byte, const Failure& failure) {
  switch (WhyUnended(file_, byte)) {
    case LineFault::TooLong: return Error(line, byte, std::string(TooLongText));
    case LineFault::LfOnly: return Error(line, byte, std::string(LfOnlyText));
    case LineFault::NoLineEnd:
      // What the article lines taken for entries did wrong would only
      // bury the one cause.
      findings_.clear();
      kept_.clear();
      moreWarnings_.clear();
      entries_.clear();
      return Error(line, byte,
                   "no empty line ends the index section: the reader takes every line up to the end of the "
                   "file for an index entry and fails there");
    case LineFault::Unreadable: return Error(line, byte, std::string("the file cannot be read here: ") + failure.what());
  }
}

void Checker::CheckEntry(std::string_view text, std::int64_t line, std::int64_t byte) {
  Entry entry{static_cast<int>(entries_.size()) + 1, line, byte, std::nullopt, {}};
  if (entry.number == MaxArticles + 1) {
    Error(line, byte, "a 16th index entry: the reader takes " + std::to_string(MaxArticles) + " at most");
  }
  if (text.size() < ShortestEntryLine) {
    Error(line, byte, "the index line is too short: an entry is a title, a separator and a five-character position");
  } else {
    if (const std::size_t length = EntryTitle(text).size(); length > MaxTitleLength) {
      Error(line, byte,
            "the title is " + std::to_string(length) + " characters long; the menu window fits " +
                std::to_string(MaxTitleLength) + " at most");
    }
    CheckActingCodes(EntryTitle(text), line, byte, " in the title");
    entry.title = EntryTitle(text);
    if (entry.title.find_first_not_of(' ') == std::string::npos) {
      Warning(line, byte, "the title of " + Article(entry.number) + " is empty: the menu shows an empty highlight for it",
              "empty titles");
    }
    entry.start = StartOf(EntryPositionField(text), line, byte);
  }
  entries_.push_back(entry);
}

std::optional<std::int64_t> Checker::StartOf(std::string_view field, std::int64_t line, std::int64_t byte) {
  try {
    const std::int64_t start = RoundHalfEven(ReadPositionField(field));
    if (start >= 1) return start;
    Error(line, byte, "the position field " + Quoted(field) + " gives " + std::to_string(start) + ", below 1");
  } catch (const Failure& failure) {
    Error(line, byte, "the position field " + Quoted(field) + " cannot be read (" + failure.what() + ")");
  }
  return std::nullopt;
}

void Checker::CheckArticle(const Entry& entry) {
  const std::int64_t start = *entry.start;
  try {
    file_.Open();
    file_.Position(start);
    if (!file_.NextByte()) {
      return Error(entry.line, entry.byte,
                   Article(entry.number) + " starts at byte " + std::to_string(start) +
                       ", beyond the end of the file");
    }
    file_.Position(start);
    LineMap lines(store_);
    const LineMap::Place place = lines.Locate(start);
    if (start < bodiesStart_) {
      Warning(place.line, start,
              Article(entry.number) + " starts inside the index, at byte " + std::to_string(start) +
                  ": the reader shows index lines as its text");
    } else if (!place.atLineStart) {
      Warning(place.line, start,
              Article(entry.number) + " starts at byte " + std::to_string(start) + ", which is not the start of a line");
    }
    ReadArticle({entry, place.line, lines});
  } catch (const Failure& failure) {
    Error(entry.line, entry.byte, Article(entry.number) + " cannot be read: " + failure.what());
  }
}

// Each line once, though several entries may lead through it.
void Checker::ReadArticle(const ArticleBeingRead& reading) {
  ReadBefore earlier(store_, readSpans_);
  bool ranOn = false;
  for (std::int64_t count = 0;; ++count) {
    const std::int64_t at = file_.NextPosition();
    std::string text;
    try {
      text = ReadLine(file_);
    } catch (const Failure& failure) {
      Took(reading, at);
      return ArticleUnended(reading, at, failure);
    }
    if (text == EndMarker) {
      Took(reading, at);
      articleLines_[static_cast<std::size_t>(reading.entry.number - 1)] = count;
      if (at == reading.entry.start) {
        Warning(reading.startLine, at, Article(reading.entry.number) + " is empty: the reader shows an empty page for it",
                "empty articles");
      }
      return;
    }
    if (!ranOn) ranOn = RunsOnInto(reading, at);
    if (!earlier.Took(at)) CheckLine(text, at, count, reading.lines);
  }
}

void Checker::Took(const ArticleBeingRead& reading, std::int64_t stop) {
  if (stop > *reading.entry.start) readSpans_.push_back({*reading.entry.start, stop});
}

bool Checker::RunsOnInto(const ArticleBeingRead& reading, std::int64_t at) {
  if (at == reading.entry.start) return false;
  for (const Entry& other : entries_) {
    if (other.start != at) continue;
    Warning(reading.lines.Locate(at).line, at,
            Article(reading.entry.number) + " runs on into " + Article(other.number) +
                " here: it has no \"###\" line of its own");
    return true;
  }
  return false;
}

// `index`: the line's place in the article, from 0, which gives its row.
void Checker::CheckLine(std::string_view text, std::int64_t at, std::int64_t index, LineMap& lines) {
  const std::int64_t line = lines.Locate(at).line;
  if (const std::size_t columns = Columns(text); columns > ScreenColumns) {
    const std::string_view what = ScrollsTheScreen(text, index) ? ScrollsTheScreenText : WiderThanTheScreen;
    Warning(line, at, "the line is " + std::to_string(columns) + " columns wide; " + std::string(what), WideLineKind);
  }
  CheckActingCodes(text, line, at, "");
  CheckLineEnd(text, line, at);
}

// The line that began at `at` has just been read. A CR with no LF after it
// ends the line for the reader all the same, and the byte after it, which
// belongs to the line end, is lost.
void Checker::CheckLineEnd(std::string_view text, std::int64_t line, std::int64_t at) {
  const std::int64_t next = file_.NextPosition();
  const std::int64_t cr = at + static_cast<std::int64_t>(text.size());
  if (next != cr + 2) return;  // the CR was the file's last byte
  file_.Position(next - 1);
  const std::optional<std::uint8_t> dropped = file_.NextByte();
  if (!dropped || *dropped == LineFeed) return;
  Warning(line, cr,
          "a CR with no LF after it, at byte " + std::to_string(cr) +
              ": the reader ends the line there and loses the byte after it, " +
              Quoted(std::string(1, static_cast<char>(*dropped))),
          "CRs with no LF after them");
}

// A tab in a title runs to the next tab stop of the screen, so the title
// takes more room than its length, which is all the menu window allows
// for. Where that is depends on the window, so on every title.
void Checker::CheckTitleTabs() {
  ArticleIndex index;
  try {
    NewsFile file(store_);
    LoadIndex(index, file);
  } catch (const Failure&) {
    return;  // the reader shows no menu: its errors are reported already
  }
  if (index.articleCount != static_cast<int>(entries_.size())) return;
  // A window that does not fit is the error screen, reported already.
  if (index.longestTitle > MaxTitleLength) return;
  const int left = MenuLeft(index.longestTitle);
  const int right = left + MenuWidth(index.longestTitle) - 1;  // the frame's column
  for (const Entry& entry : entries_) {
    const std::size_t tab = entry.title.find(Tab);
    if (tab == std::string::npos) continue;
    const DrawnTitle title = DrawMenuTitle(index.articleCount, index.longestTitle, entry.number, entry.title);
    const int columns = (title.cursorRow - title.row) * ScreenColumns + title.cursorColumn - title.from;
    const std::string drawn = "a tab (byte 9) in the title of " + Article(entry.number) +
                              " runs to the next tab stop of the screen: the menu draws the title " +
                              std::to_string(columns) + " columns wide where its length is " +
                              std::to_string(entry.title.size());
    const std::int64_t byte = entry.byte + static_cast<std::int64_t>(tab);
    if (title.cursorRow != title.row || title.cursorColumn > right) {
      Error(entry.line, byte, drawn + ", over the window's right edge", "tabs in titles");
      findings_.back().errorScreen = false;
    } else {
      Warning(entry.line, byte, drawn + ", and its highlight with it", "tabs in titles");
    }
  }
}

// One warning for each code the line holds, in the order of the codes.
void Checker::CheckActingCodes(std::string_view text, std::int64_t line, std::int64_t byte, std::string_view where) {
  for (int code = 0; code < 32; ++code) {
    const ActingCode* acting = ActingCodeOf(static_cast<std::uint8_t>(code));
    if (acting == nullptr || text.find(static_cast<char>(code)) == std::string_view::npos) continue;
    Warning(line, byte,
            std::string(acting->name) + " (byte " + std::to_string(code) + ")" + std::string(where) + " " +
                std::string(acting->effect) + " instead of showing a glyph",
            ActingCodeKind);
  }
}

void Checker::ArticleUnended(const ArticleBeingRead& reading, std::int64_t at, const Failure& failure) {
  const std::string article = Article(reading.entry.number);
  switch (WhyUnended(file_, at)) {
    case LineFault::TooLong: return Error(reading.lines.Locate(at).line, at, article + ": " + std::string(TooLongText));
    case LineFault::LfOnly: return Error(reading.lines.Locate(at).line, at, article + ": " + std::string(LfOnlyText));
    case LineFault::NoLineEnd:
      return Error(reading.startLine, *reading.entry.start,
                   article + " has no \"###\" line between its start and the end of the file");
    case LineFault::Unreadable:
      return Error(reading.lines.Locate(at).line, at, std::string("the file cannot be read here: ") + failure.what());
  }
}

}  // namespace

std::int64_t CheckReport::Count(Finding::Severity severity) const {
  std::int64_t count =
      std::count_if(findings.begin(), findings.end(), [severity](const Finding& f) { return f.severity == severity; });
  if (severity == Finding::Severity::Warning) {
    for (const auto& [family, more] : moreWarnings) count += more;
  }
  return count;
}

bool CheckReport::ReaderShowsEveryArticle() const {
  return std::none_of(findings.begin(), findings.end(),
                      [](const Finding& f) { return f.severity == Finding::Severity::Error && f.errorScreen; });
}

CheckReport CheckIssue(NewsStore& store, std::size_t warningsKept) { return Checker(store, warningsKept).Run(); }

}  // namespace qel
