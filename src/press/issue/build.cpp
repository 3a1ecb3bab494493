#include "press/issue/build.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/screen.h"
#include "news/article_index.h"
#include "press/issue/acting_codes.h"
#include "press/issue/articles.h"
#include "press/issue/composition.h"
#include "press/issue/cp437_text.h"
#include "press/issue/source_limits.h"
#include "press/issue/source.h"
#include "press/issue/source_encoding.h"
#include "base/utf8.h"

namespace qel {
namespace {

constexpr auto Error = Diagnostic::Severity::Error;
constexpr auto Warning = Diagnostic::Severity::Warning;
constexpr std::string_view LineEnd = "\r\n";
constexpr char CtrlZ = 26;
// Each index line is the title, a blank, five digits and the line end.
constexpr std::size_t IndexLineExtra = 8;
// The data file is put in pieces of about this size.
constexpr std::size_t PutPiece = 1 << 16;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string CodePoint(char32_t ch) {
  char text[12];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

// Whether a message may show the character itself: not a control, not a
// mark that joins, directs or hides (it would garble the message around
// it), nor one of the private or unassigned codes, which show as nothing
// anyone can read.
bool Showable(char32_t ch) {
  constexpr std::pair<char32_t, char32_t> Hidden[] = {
      {0x0000, 0x001F}, {0x007F, 0x00A0}, {0x00AD, 0x00AD}, {0x0300, 0x036F}, {0x061C, 0x061C},
      {0x115F, 0x1160}, {0x180B, 0x180F}, {0x200B, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F},
      {0x3164, 0x3164}, {0xD800, 0xF8FF}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFF0, 0xFFFF},
      {0xE0000, 0x10FFFF},
  };
  for (const auto& [first, last] : Hidden) {
    if (ch >= first && ch <= last) return false;
  }
  return true;
}

// "€ (U+20AC)", or the code alone where the character cannot be shown.
std::string CharacterNamed(char32_t ch, std::string_view utf8) {
  return Showable(ch) ? std::string(utf8) + " (" + CodePoint(ch) + ")" : CodePoint(ch);
}

struct CharError {
  std::string text;
  std::string_view kind;
};

constexpr std::string_view NoFormKind = "characters with no form in code page 437";

// The code-page-437 byte of one character, or an error about it, which
// names it as `named` says and ends in `noFormAfter` where it has no form.
int Cp437Code(char32_t ch, const std::string& named, CharError& error, std::string_view noFormAfter = {}) {
  // The reader ends a line at any CR, so this one would split the line.
  if (ch == U'\r') {
    error = {"a carriage return inside a line would split it in two for the reader", "carriage returns inside a line"};
    return -1;
  }
  const int code = UnicodeToCp437(ch);
  if (code < 0) {
    error = {"the character " + named + " has no form in code page 437" + std::string(noFormAfter), NoFormKind};
  } else if (const ActingCode* acting = ActingCodeOf(static_cast<std::uint8_t>(code))) {
    error = {"the character " + named + " is byte " + std::to_string(code) + " in code page 437, " +
                 std::string(acting->name) + ": it " + std::string(acting->effect) + " instead of showing a glyph",
             ActingCodeKind};
    return -1;
  }
  return code;
}

// "U+0308 and U+0304"; past a few, how many more.
std::string MarksNamed(std::u32string_view marks, std::int64_t count) {
  constexpr std::size_t Named = 4;
  std::string text;
  const std::size_t named = std::min({marks.size(), Named, static_cast<std::size_t>(count)});
  for (std::size_t k = 0; k < named; ++k) {
    if (k > 0) text += k + 1 == named && static_cast<std::int64_t>(named) == count ? " and " : ", ";
    text += CodePoint(marks[k]);
  }
  if (const std::int64_t more = count - static_cast<std::int64_t>(named); more > 0) {
    text += " and " + std::to_string(more) + " more";
  }
  return text;
}

// The most marks held after one character. Unicode's stream-safe text has
// 30 at most, and no character of code page 437 is written with more than
// one: past that the character is refused without the rest being held.
constexpr std::int64_t MaxHeldMarks = 30;

// One line in code page 437, encoded as its parts come. The source is
// composed to NFC first: a character is held until the next one shows
// that no mark can join it, which may be in the next part. A character
// that cannot be written is an error and stands as one '?', so that
// lengths and positions stay right.
//
// Columns count the source's characters, as an editor shows them one by
// one: a letter written with a mark after it takes two columns, though it
// is one byte in the data file, and a message about it names the
// letter's column.
class LineEncoder {
 public:
  // A new line, of which the first `hold` bytes are kept.
  void Begin(const SourceLine& line, std::size_t hold) {
    number_ = line.number;
    start_ = line.column;
    column_ = line.column;
    skipping_ = false;
    size_ = 0;
    hold_ = hold;
    text_.clear();
    held_.clear();
    shifts_.clear();
  }
  template <typename Found>
  void Add(std::string_view part, Found&& found);
  // After the line's last part.
  template <typename Found>
  void End(Found&& found) {
    Flush(found);
  }

  std::size_t size() const { return size_; }  // of the whole line
  std::string& text() { return text_; }       // its first bytes
  // The source column of byte `at` of text().
  std::int64_t ColumnOf(std::size_t at) const;

 private:
  template <typename Found>
  void Flush(Found&& found);
  template <typename Found>
  void Encode(char32_t ch, std::string_view utf8, Found&& found);
  void Hold(std::string_view utf8) {
    held_.assign(utf8);
    heldColumn_ = column_;
    heldCount_ = 1;
    ++column_;
  }
  void Join(std::string_view utf8) {
    if (heldCount_ <= MaxHeldMarks) held_.append(utf8);
    ++heldCount_;
    ++column_;
  }
  // One byte for `characters` characters of the source.
  void Put(char byte, std::int64_t characters) {
    if (text_.size() < hold_) {
      text_ += byte;
      if (characters > 1) {
        const std::int64_t before = shifts_.empty() ? 0 : shifts_.back().second;
        shifts_.emplace_back(text_.size() - 1, before + characters - 1);
      }
    }
    ++size_;
  }

  std::int64_t number_ = 0;
  std::int64_t start_ = 1;   // the column of the line's first character
  std::int64_t column_ = 1;  // of the next character read
  bool skipping_ = false;  // the bytes of a sequence that is not UTF-8 went on past the part
  std::size_t size_ = 0;
  std::size_t hold_ = 0;
  std::string text_;
  // The last character read and the marks joined to it, in UTF-8, those
  // past MaxHeldMarks left out; empty where a mark would have nothing to
  // join: at the line's start, after a control or bytes that are not UTF-8.
  std::string held_;
  std::int64_t heldColumn_ = 0;
  std::int64_t heldCount_ = 0;  // characters, left out ones too
  // Where a byte of text() stands for more than one character: the byte,
  // and how many columns more than bytes the line has taken up to it.
  std::vector<std::pair<std::size_t, std::int64_t>> shifts_;
  Composition composition_;
};

std::int64_t LineEncoder::ColumnOf(std::size_t at) const {
  const auto after = std::lower_bound(shifts_.begin(), shifts_.end(), at,
                                      [](const auto& shift, std::size_t byte) { return shift.first < byte; });
  return start_ + static_cast<std::int64_t>(at) + (after == shifts_.begin() ? 0 : std::prev(after)->second);
}

// A character that no mark joins: a control, or a mark with nothing before
// it to join.
template <typename Found>
void LineEncoder::Encode(char32_t ch, std::string_view utf8, Found&& found) {
  CharError error;
  const int code = Cp437Code(ch, CharacterNamed(ch, utf8), error);
  if (code < 0) found({Error, number_, column_, error.text, error.kind});
  if ((code >= 0 && code < 32 && code != '\t') || code == 127) {
    // The editor rarely means a control character; the reader shows it as
    // a glyph ("←" for ESC, a blank for NUL).
    const std::string_view glyph = Cp437ToUtf8(static_cast<std::uint8_t>(code));
    found({Warning, number_, column_,
           "the control character " + CodePoint(ch) + " is byte " + std::to_string(code) +
               " in code page 437, which the reader shows as " +
               (code == 0 ? std::string("a blank: write a blank if one is meant")
                          : "the glyph " + std::string(glyph) + ": write the glyph itself if it is meant"),
           "control characters shown as glyphs"});
  }
  Put(static_cast<char>(code < 0 ? '?' : code), 1);
  ++column_;
}

template <typename Found>
void LineEncoder::Flush(Found&& found) {
  if (held_.empty()) return;
  const std::string_view held = held_;
  const std::int64_t count = heldCount_;
  if (held.size() == 1) {
    Put(held.front(), 1);  // plain ASCII, the same in code page 437
    held_.clear();
    return;
  }
  const std::optional<DecodedChar> base = DecodeUtf8(held);
  const std::u32string& composed = composition_.Of(held);
  CharError error;
  int code = -1;
  if (count == 1) {
    // A character alone is named as it was written, whatever its NFC form.
    code = Cp437Code(composed.size() == 1 ? composed.front() : base->ch, CharacterNamed(base->ch, held), error);
  } else {
    std::u32string marks;
    for (std::string_view rest = held.substr(base->size); !rest.empty();) {
      const std::optional<DecodedChar> mark = DecodeUtf8(rest);
      marks += mark->ch;
      rest.remove_prefix(mark->size);
    }
    // "ǹ (n with U+0300)": what the editor sees, and what was written.
    const std::string with = (Showable(base->ch) ? std::string(held.substr(0, base->size)) : CodePoint(base->ch)) +
                             " with " + MarksNamed(marks, count - 1);
    const bool allNamed = count - 1 == static_cast<std::int64_t>(marks.size()) && marks.size() <= 4;
    const std::string named =
        allNamed && !composed.empty() && Showable(composed.front()) ? Composition::Utf8(composed) + " (" + with + ")"
                                                                    : with;
    constexpr std::string_view NoFormAfter = ", composed or not";
    if (composed.size() == 1 && count <= MaxHeldMarks) {
      code = Cp437Code(composed.front(), named, error, NoFormAfter);
    } else {
      error = {"the character " + named + " has no form in code page 437" + std::string(NoFormAfter), NoFormKind};
    }
  }
  if (code < 0) found({Error, number_, heldColumn_, error.text, error.kind});
  Put(static_cast<char>(code < 0 ? '?' : code), count);
  held_.clear();
}

template <typename Found>
void LineEncoder::Add(std::string_view rest, Found&& found) {
  if (skipping_) {
    while (!rest.empty() && IsContinuationByte(rest.front())) rest.remove_prefix(1);
    if (rest.empty()) return;
    skipping_ = false;
  }
  while (!rest.empty()) {
    // Most of a source is plain ASCII, the same in code page 437; only
    // its last character may take a mark.
    std::size_t plain = 0;
    while (plain < rest.size() && static_cast<unsigned char>(rest[plain]) >= 0x20 &&
           static_cast<unsigned char>(rest[plain]) < 0x7F) {
      ++plain;
    }
    if (plain > 0) {
      Flush(found);
      const std::size_t room = hold_ - std::min(hold_, text_.size());
      text_.append(rest.substr(0, std::min(plain - 1, room)));
      size_ += plain - 1;
      column_ += static_cast<std::int64_t>(plain - 1);
      Hold(rest.substr(plain - 1, 1));
      rest.remove_prefix(plain);
      continue;
    }
    const std::optional<DecodedChar> decoded = DecodeUtf8(rest);
    if (!decoded) {
      Flush(found);
      found({Error, number_, column_, "the source is not UTF-8 here", "places that are not UTF-8"});
      Put('?', 1);
      ++column_;
      rest.remove_prefix(1);
      while (!rest.empty() && IsContinuationByte(rest.front())) rest.remove_prefix(1);
      skipping_ = rest.empty();
      continue;
    }
    const char32_t ch = decoded->ch;
    const std::string_view utf8 = rest.substr(0, decoded->size);
    rest.remove_prefix(decoded->size);
    if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
      // A control joins nothing, and no mark joins it.
      Flush(found);
      Encode(ch, utf8, found);
    } else if (Composition::CombiningClass(ch) != 0) {
      if (held_.empty()) {
        Encode(ch, utf8, found);
      } else {
        Join(utf8);
      }
    } else if (!held_.empty() && heldCount_ <= MaxHeldMarks && Composition::MayGoOn(ch) &&
               composition_.Joins(held_, utf8)) {
      // A vowel sign or a jamo that composes with what is before it.
      Join(utf8);
    } else {
      Flush(found);
      Hold(utf8);
    }
  }
}

std::string IndexLine(const std::string& title, std::int64_t position) {
  char field[16];
  std::snprintf(field, sizeof field, " %05lld", static_cast<long long>(position));
  return title + field + std::string(LineEnd);
}

// Where the first article starts: after the index lines and the empty line.
std::int64_t FirstPosition(std::span<const std::string> titles) {
  std::int64_t position = 1 + static_cast<std::int64_t>(LineEnd.size());
  for (const std::string& title : titles) position += static_cast<std::int64_t>(title.size() + IndexLineExtra);
  return position;
}

// Thrown out of a reading that meets a line the reader cannot hold.
struct StopReading {};

// A source read once through: every error and warning, but for the places
// that need the whole index, and each article's title and size; with
// `put`, the articles' bytes too.
class Reading final : public SourceHandler {
 public:
  Reading(const std::function<void(std::string_view)>* put, const KeepDiagnostic* keep, std::size_t linePart)
      : put_(put), keep_(keep), reader_(*this, linePart) {}

  void Feed(std::string_view piece);
  void End();
  // Counts a message, and holds it as `keep` says; the second reading
  // holds none: the first gave them all.
  void Found(Diagnostic diagnostic, bool first = false);

  std::vector<Diagnostic> diagnostics;
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
  std::vector<std::string> titles;
  std::vector<std::int64_t> titleLines;  // in the source
  std::vector<std::int64_t> sizes;

 private:
  void Begin();
  void Title(const SourceLine& line) override;
  void Body(const SourceLine& line) override;
  void LineGoesOn(std::string_view more) override;
  void NotesTooLong(std::int64_t line) override;
  void StopIfTooLong();
  void LineEnds() override;
  void ArticleEnd() override;
  void TitleEnds();
  void BodyLineEnds();
  void Put(std::string_view bytes);

  const std::function<void(std::string_view)>* put_;
  const KeepDiagnostic* keep_;
  SourceReader reader_;
  std::string start_;  // the first bytes, until their encoding is known
  bool started_ = false;
  bool refused_ = false;
  LineEncoder encoder_;
  SourceLine lineStart_;  // its number and column; no text
  bool inTitle_ = false;
  std::string pending_;  // bytes not yet put
  std::int64_t size_ = 0;
  std::int64_t bodyLines_ = 0;     // of the article so far
  std::int64_t firstTooMany_ = 0;  // the line of the title past the index's room
};

void Reading::Found(Diagnostic diagnostic, bool first) {
  ++(diagnostic.severity == Error ? errors : warnings);
  if (put_ != nullptr || (keep_ != nullptr && *keep_ && !(*keep_)(diagnostic))) return;
  diagnostics.insert(first ? diagnostics.begin() : diagnostics.end(), std::move(diagnostic));
}

void Reading::Feed(std::string_view piece) {
  if (!started_) {
    // Enough of the start to tell a source saved in UTF-16 or UTF-32.
    const std::size_t wanted = WideUnicodeSample - start_.size();
    start_.append(piece.substr(0, wanted));
    piece.remove_prefix(std::min(piece.size(), wanted));
    if (start_.size() < WideUnicodeSample) return;
    Begin();
  }
  // A source refused whole is read no further: it might never end.
  if (refused_) throw StopReading{};
  reader_.Feed(piece);
}

void Reading::Begin() {
  started_ = true;
  if (const std::optional<std::string_view> encoding = WideUnicodeEncoding(start_)) {
    // Any other error would only be one for every other byte.
    Found({Error, 0, 0, "the source is in " + std::string(*encoding) + ", not UTF-8: save it as UTF-8"});
    refused_ = true;
    return;
  }
  std::string_view start = start_;
  if (start.starts_with(Utf8ByteOrderMark)) start.remove_prefix(Utf8ByteOrderMark.size());
  reader_.Feed(start);
  start_ = std::string();
}

void Reading::End() {
  if (!started_) Begin();
  if (refused_) return;
  reader_.End();
  if (put_ && !pending_.empty()) (*put_)(pending_);
  pending_.clear();
  if (titles.empty()) Found({Error, 0, 0, "the source has no article: no line begins with \"@\""});
  if (firstTooMany_ > 0) {
    // Only now is the count known. First of the messages at its place, as
    // it is the first thing wrong there.
    Found({Error, firstTooMany_, 0,
           "article 16 of " + std::to_string(titles.size()) + ": the reader's index holds " +
               std::to_string(MaxArticles) + " at most, so " + std::to_string(titles.size() - MaxArticles) +
               (titles.size() - MaxArticles == 1 ? " article" : " articles") + " would not be in it"},
          true);
  }
}

void Reading::Title(const SourceLine& line) {
  if (titles.size() == static_cast<std::size_t>(MaxArticles)) firstTooMany_ = line.number;
  inTitle_ = true;
  lineStart_ = {line.number, line.column, {}};
  // The title is the index's: held whole.
  encoder_.Begin(line, std::string::npos);
  LineGoesOn(line.text);
}

void Reading::Body(const SourceLine& line) {
  inTitle_ = false;
  lineStart_ = {line.number, line.column, {}};
  // A longer line is an error, never written.
  encoder_.Begin(line, MaxLineLength + 1);
  LineGoesOn(line.text);
}

// A line the reader cannot hold ends the reading there: what follows it
// could only be told of by reading on, and a source with no line end (a
// stream of zeros) would be read for ever.
void Reading::LineGoesOn(std::string_view more) {
  encoder_.Add(more, [this](Diagnostic d) { Found(std::move(d)); });
  StopIfTooLong();
}

void Reading::NotesTooLong(std::int64_t line) {
  Found({Error, line, 0,
         "a line of notes longer than " + std::to_string(MaxNotesLine) +
             " bytes, more than any line of a source may be; nothing after it was read",
         "lines longer than the reader holds"});
  throw StopReading{};
}

void Reading::StopIfTooLong() {
  if (encoder_.size() <= MaxLineLength) return;
  Found({Error, lineStart_.number, 0,
         "the line is longer than the " + std::to_string(MaxLineLength) +
             " characters the reader holds; nothing after it was read",
         "lines longer than the reader holds"});
  throw StopReading{};
}

void Reading::LineEnds() {
  encoder_.End([this](Diagnostic d) { Found(std::move(d)); });
  StopIfTooLong();  // the character the encoder held back may be the one too many
  if (inTitle_) {
    TitleEnds();
  } else {
    BodyLineEnds();
  }
}

void Reading::TitleEnds() {
  const SourceLine& line = lineStart_;
  std::string title;
  title.swap(encoder_.text());
  // The menu gives a title room for its length; a tab runs on to the next
  // tab stop of the screen, over the window's frame or past the row.
  if (const std::size_t tab = title.find('\t'); tab != std::string::npos) {
    Found({Error, line.number, encoder_.ColumnOf(tab),
           "a tab in a title: the menu draws it to the next tab stop of the screen, wider than the "
           "room the window gives the title; write blanks instead",
           "tabs in titles"});
  }
  if (title.size() > static_cast<std::size_t>(MaxTitleLength)) {
    Found({Error, line.number, 0,
           "the title is " + std::to_string(title.size()) + " characters long; the menu shows " +
               std::to_string(MaxTitleLength) + " at most"});
  }
  // The reader first looks for something other than blanks in the file,
  // and a Ctrl-Z there is the end of the file: so the first title must not
  // begin with one.
  const std::size_t first = title.find_first_not_of(' ');
  if (titles.empty() && first != std::string::npos && title[first] == CtrlZ) {
    Found({Error, line.number, encoder_.ColumnOf(first),
           "the first title begins with byte 26 (Ctrl-Z), which the reader takes for the end of the "
           "file: it would find the file empty"});
  }
  if (title.find_first_not_of(' ') == std::string::npos) {
    Found({Warning, line.number, 0,
           "the title of article " + std::to_string(titles.size() + 1) +
               " is empty: the menu shows an empty highlight for it",
           "empty titles"});
  }
  titles.push_back(std::move(title));
  titleLines.push_back(line.number);
  size_ = 0;
  bodyLines_ = 0;
}

void Reading::BodyLineEnds() {
  const std::int64_t number = lineStart_.number;
  std::string& encoded = encoder_.text();
  if (encoded == EndMarker) {
    Found({Error, number, 0,
           "a body line \"###\" would end the article there; a blank after it shows the same and does not",
           "body lines \"###\""});
  }
  if (const std::size_t columns = Columns(encoded); columns > ScreenColumns) {
    const bool scrolls = ScrollsTheScreen(encoded, bodyLines_);
    Found({Warning, number, 0,
           "the line is " + std::to_string(columns) + " columns wide; " +
               std::string(scrolls ? ScrollsTheScreenText : WiderThanTheScreen),
           WideLineKind});
  }
  ++bodyLines_;
  encoded += LineEnd;
  Put(encoded);
}

void Reading::ArticleEnd() {
  if (bodyLines_ == 0) {
    Found({Warning, titleLines.back(), 0,
           "article " + std::to_string(titles.size()) + " is empty: the reader shows an empty page for it",
           "empty articles"});
  }
  Put(EndMarker);
  Put(LineEnd);
  sizes.push_back(size_);
}

void Reading::Put(std::string_view bytes) {
  size_ += static_cast<std::int64_t>(bytes.size());
  if (!put_) return;
  pending_ += bytes;
  if (pending_.size() >= PutPiece) {
    (*put_)(pending_);
    pending_.clear();
  }
}

// Reads the source to its end; false when a line the reader cannot hold
// ended the reading.
bool ReadThrough(SourceBytes& source, Reading& reading) {
  try {
    source.Read([&reading](std::string_view piece) { reading.Feed(piece); });
    reading.End();  // the last line may be the one too long
  } catch (const StopReading&) {
    return false;
  }
  return true;
}

}  // namespace

IssuePlan PlanIssue(SourceBytes& source, const KeepDiagnostic& keep, std::size_t linePart) {
  Reading reading(nullptr, &keep, linePart);
  if (!ReadThrough(source, reading)) {
    IssuePlan plan{std::move(reading.diagnostics), reading.errors, reading.warnings, {}, {}};
    SortByPlace(plan.diagnostics);
    return plan;
  }
  // Each index line's length is known from its title, so every position is
  // known before any is written. One cause, one message: the articles past
  // the index's room are told of by its error above, and once an article
  // starts beyond byte 99999 every one after it does too.
  const std::size_t listed = std::min(reading.titles.size(), static_cast<std::size_t>(MaxArticles));
  std::int64_t position = FirstPosition(std::span(reading.titles).first(listed));
  for (std::size_t k = 0; k < listed; ++k) {
    if (position > MaxPosition) {
      const std::size_t after = listed - k - 1;
      reading.Found({Error, reading.titleLines[k], 0,
                     "the article would start at byte " + std::to_string(position) +
                         ", beyond 99999, the last byte a five-digit position can name" +
                         (after == 0   ? ""
                          : after == 1 ? "; so would the article after it"
                                       : "; so would the " + std::to_string(after) + " articles after it"),
                     "articles beyond byte 99999"});
      break;
    }
    position += reading.sizes[k];
  }
  IssuePlan plan{std::move(reading.diagnostics), reading.errors, reading.warnings, std::move(reading.titles),
                 std::move(reading.sizes)};
  SortByPlace(plan.diagnostics);
  return plan;
}

bool WriteIssue(SourceBytes& source, const IssuePlan& plan, const std::function<void(std::string_view)>& put,
                std::size_t linePart) {
  std::string index;
  std::int64_t position = FirstPosition(plan.titles);
  for (std::size_t k = 0; k < plan.titles.size(); ++k) {
    index += IndexLine(plan.titles[k], position);
    position += plan.sizes[k];
  }
  index += LineEnd;
  put(index);
  Reading reading(&put, nullptr, linePart);
  return ReadThrough(source, reading) && reading.errors == 0 && reading.titles == plan.titles &&
         reading.sizes == plan.sizes;
}

std::vector<Diagnostic> BuildResult::Of(Diagnostic::Severity severity) const {
  std::vector<Diagnostic> of;
  for (const Diagnostic& d : diagnostics) {
    if (d.severity == severity) of.push_back(d);
  }
  return of;
}

BuildResult BuildIssue(std::string_view source) {
  SourceInMemory bytes(source);
  IssuePlan plan = PlanIssue(bytes);
  BuildResult result;
  if (plan.errors == 0) {
    WriteIssue(bytes, plan, [&result](std::string_view piece) { result.issue += piece; });
  }
  result.diagnostics = std::move(plan.diagnostics);
  return result;
}

}  // namespace qel
