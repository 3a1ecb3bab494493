#include "press/issue/build.h"

#include <algorithm>
#include <cstdio>

#include "console/cp437.h"
#include "console/screen.h"
#include "news/article_index.h"
#include "press/issue/acting_codes.h"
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

struct EncodedArticle {
  std::int64_t sourceLine;
  std::string title;
  std::vector<std::string> body;
};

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

// The code-page-437 byte of one character, or an error about it.
int Cp437Code(char32_t ch, std::string_view utf8, CharError& error) {
  // The reader ends a line at any CR, so this one would split the line.
  if (ch == U'\r') {
    error = {"a carriage return inside a line would split it in two for the reader", "carriage returns inside a line"};
    return -1;
  }
  const int code = UnicodeToCp437(ch);
  if (code < 0) {
    error = {"the character " + CharacterNamed(ch, utf8) + " has no form in code page 437",
             "characters with no form in code page 437"};
  } else if (const ActingCode* acting = ActingCodeOf(static_cast<std::uint8_t>(code))) {
    error = {"the character " + CharacterNamed(ch, utf8) + " is byte " + std::to_string(code) + " in code page 437, " +
                 std::string(acting->name) + ": it " + std::string(acting->effect) + " instead of showing a glyph",
             ActingCodeKind};
    return -1;
  }
  return code;
}

// A source line in code page 437. A character that cannot be written is an
// error and stands as one '?', so that lengths and positions stay right.
std::string Encode(const SourceLine& line, std::vector<Diagnostic>& errors) {
  std::string out;
  std::int64_t column = line.column;
  for (std::string_view rest = line.text; !rest.empty(); ++column) {
    const std::optional<DecodedChar> decoded = DecodeUtf8(rest);
    CharError error;
    int code = -1;
    if (decoded) {
      code = Cp437Code(decoded->ch, rest.substr(0, decoded->size), error);
      rest.remove_prefix(decoded->size);
    } else {
      error = {"the source is not UTF-8 here", "places that are not UTF-8"};
      rest.remove_prefix(1);
      while (!rest.empty() && IsContinuationByte(rest.front())) rest.remove_prefix(1);
    }
    if (code < 0) errors.push_back({Error, line.number, column, error.text, error.kind});
    out += static_cast<char>(code < 0 ? '?' : code);
  }
  return out;
}

std::string EncodeTitle(const SourceLine& line, std::vector<Diagnostic>& errors) {
  std::string title = Encode(line, errors);
  // The menu gives a title room for its length; a tab runs on to the next
  // tab stop of the screen, over the window's frame or past the row.
  if (const std::size_t tab = title.find('\t'); tab != std::string::npos) {
    errors.push_back({Error, line.number, line.column + static_cast<std::int64_t>(tab),
                      "a tab in a title: the menu draws it to the next tab stop of the screen, wider than the "
                      "room the window gives the title; write blanks instead",
                      "tabs in titles"});
  }
  if (title.size() > static_cast<std::size_t>(MaxTitleLength)) {
    errors.push_back({Error, line.number, 0,
                      "the title is " + std::to_string(title.size()) + " characters long; the menu shows " +
                          std::to_string(MaxTitleLength) + " at most"});
  }
  return title;
}

struct Found {
  std::vector<Diagnostic> errors;
  std::vector<Diagnostic> warnings;
};

std::vector<std::string> EncodeBody(const std::vector<SourceLine>& lines, Found& result) {
  std::vector<std::string> body;
  for (const SourceLine& line : lines) {
    body.push_back(Encode(line, result.errors));
    if (body.back().size() > MaxLineLength) {
      // Its error says all: a width would be of a line the reader never shows.
      result.errors.push_back({Error, line.number, 0,
                               "the line is " + std::to_string(body.back().size()) +
                                   " characters long; the reader holds " + std::to_string(MaxLineLength) +
                                   " at most",
                               "lines longer than the reader holds"});
      continue;
    }
    if (body.back() == EndMarker) {
      result.errors.push_back({Error, line.number, 0,
                               "a body line \"###\" would end the article there; a blank after it "
                               "shows the same and does not",
                               "body lines \"###\""});
    }
    if (const std::size_t columns = Columns(body.back()); columns > ScreenColumns) {
      result.warnings.push_back({Warning, line.number, 0,
                                 "the line is " + std::to_string(columns) + " columns wide; " +
                                     std::string(WiderThanTheScreen),
                                 WideLineKind});
    }
  }
  return body;
}

std::string IndexLine(const std::string& title, std::int64_t position) {
  char field[16];
  std::snprintf(field, sizeof field, " %05lld", static_cast<long long>(position));
  return title + field + std::string(LineEnd);
}

std::string ArticleText(const std::vector<std::string>& body) {
  std::string text;
  for (const std::string& line : body) text += line + std::string(LineEnd);
  return text + std::string(EndMarker) + std::string(LineEnd);
}

// The index, the empty line and the articles. Each index line's length is
// known from its title, so every position is known before any is written.
std::string Lay(const std::vector<EncodedArticle>& articles, std::vector<Diagnostic>& errors) {
  std::int64_t position = 1 + static_cast<std::int64_t>(LineEnd.size());
  for (const EncodedArticle& article : articles) {
    position += static_cast<std::int64_t>(article.title.size() + IndexLineExtra);
  }
  std::string index;
  std::string texts;
  for (const EncodedArticle& article : articles) {
    if (position > MaxPosition) {
      errors.push_back({Error, article.sourceLine, 0,
                        "the article would start at byte " + std::to_string(position) +
                            ", beyond 99999, the last byte a five-digit position can name",
                        "articles beyond byte 99999"});
    }
    index += IndexLine(article.title, position);
    const std::string text = ArticleText(article.body);
    texts += text;
    position += static_cast<std::int64_t>(text.size());
  }
  return index + std::string(LineEnd) + texts;
}

void CheckCount(const std::vector<SourceArticle>& articles, std::vector<Diagnostic>& errors) {
  if (articles.empty()) errors.push_back({Error, 0, 0, "the source has no article: no line begins with \"@\""});
  if (articles.size() > static_cast<std::size_t>(MaxArticles)) {
    errors.push_back({Error, articles[MaxArticles].title.number, 0,
                      "article 16 of " + std::to_string(articles.size()) + ": the reader's index holds " +
                          std::to_string(MaxArticles) + " at most"});
  }
}

// The reader first looks for something other than blanks in the file,
// and a Ctrl-Z there is the end of the file: so the first title must not
// begin with one.
void CheckFirstTitle(const std::vector<SourceArticle>& articles, const std::vector<EncodedArticle>& encoded,
                     std::vector<Diagnostic>& errors) {
  if (encoded.empty()) return;
  const std::string& title = encoded.front().title;
  const std::size_t first = title.find_first_not_of(' ');
  if (first == std::string::npos || title[first] != CtrlZ) return;
  errors.push_back({Error, articles.front().title.number, articles.front().title.column + static_cast<std::int64_t>(first),
                    "the first title begins with byte 26 (Ctrl-Z), which the reader takes for the end of the "
                    "file: it would find the file empty"});
}

// A source saved in UTF-16 or UTF-32 would only give an error for every
// other byte.
std::optional<Diagnostic> WrongEncoding(std::string_view source) {
  const std::optional<std::string_view> encoding = WideUnicodeEncoding(source);
  if (!encoding) return std::nullopt;
  return Diagnostic{Error, 0, 0, "the source is in " + std::string(*encoding) + ", not UTF-8: save it as UTF-8"};
}

}  // namespace

BuildResult BuildIssue(std::string_view source) {
  Found result;
  BuildResult built;
  if (std::optional<Diagnostic> wrong = WrongEncoding(source)) {
    built.diagnostics.push_back(std::move(*wrong));
    return built;
  }
  if (source.starts_with(Utf8ByteOrderMark)) source.remove_prefix(Utf8ByteOrderMark.size());
  const std::vector<SourceArticle> articles = ParseSource(source);
  CheckCount(articles, result.errors);
  std::vector<EncodedArticle> encoded;
  for (const SourceArticle& article : articles) {
    std::string title = EncodeTitle(article.title, result.errors);
    encoded.push_back({article.title.number, std::move(title), EncodeBody(article.body, result)});
  }
  CheckFirstTitle(articles, encoded, result.errors);
  std::string issue = Lay(encoded, result.errors);
  if (result.errors.empty()) built.issue = std::move(issue);
  built.diagnostics = std::move(result.errors);
  built.diagnostics.insert(built.diagnostics.end(), result.warnings.begin(), result.warnings.end());
  SortByPlace(built.diagnostics);
  return built;
}

std::vector<Diagnostic> BuildResult::Of(Diagnostic::Severity severity) const {
  std::vector<Diagnostic> of;
  for (const Diagnostic& d : diagnostics) {
    if (d.severity == severity) of.push_back(d);
  }
  return of;
}

}  // namespace qel
