// qel-press build: the source format, the data file it makes, and every
// refusal and warning with its place in the source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "news/article_index.h"
#include "press/issue/articles.h"
#include "console/screen.h"
#include "press/issue/acting_codes.h"
#include "press/issue/build.h"
#include "press/issue/check.h"
#include "press/issue/source.h"
#include "reader_verdict.h"
#include "sample_issue.h"

namespace qel::press_test {
namespace {

using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

std::vector<std::string> Texts(const std::vector<SourceLine>& lines) {
  std::vector<std::string> texts;
  for (const SourceLine& line : lines) texts.push_back(line.text);
  return texts;
}

TEST(Source, SplitsArticlesTitlesAndBodies) {
  const std::vector<SourceArticle> articles = ParseSource(
      "Notes for the editor\r\n"
      "@@ not an article either\n"
      "@ First title\r\n"
      "\n"
      "Body line\r\n"
      "@@ at the start\n"
      "\n"
      "\r\n"
      "@Second\n"
      "@  Third, two blanks\n"
      "last line without a line end");
  ASSERT_EQ(articles.size(), 3U);
  EXPECT_EQ(articles[0].title.text, "First title");
  EXPECT_EQ(articles[0].title.number, 3);
  EXPECT_EQ(articles[0].title.column, 3);
  EXPECT_THAT(Texts(articles[0].body), ElementsAre("", "Body line", "@ at the start"));
  EXPECT_EQ(articles[0].body[2].number, 6);
  EXPECT_EQ(articles[0].body[2].column, 2);
  EXPECT_EQ(articles[1].title.text, "Second");
  EXPECT_EQ(articles[1].title.column, 2);
  EXPECT_THAT(Texts(articles[1].body), IsEmpty());
  EXPECT_EQ(articles[2].title.text, " Third, two blanks");
  EXPECT_THAT(Texts(articles[2].body), ElementsAre("last line without a line end"));
}

TEST(Build, LaysOutTheIndexTheEmptyLineAndTheArticles) {
  const BuildResult result = BuildIssue("@ A\nx\n\n@B\n@ Caf\xC3\xA9\n\xE2\x98\xBA\t\xC2\xA0\n");
  EXPECT_THAT(result.Errors(), IsEmpty());
  ASSERT_EQ(result.Warnings().size(), 1U);
  EXPECT_EQ(result.Warnings()[0].line, 4);
  EXPECT_EQ(result.Warnings()[0].text, "article 2 is empty: the reader shows an empty page for it");
  // Three index lines of 9, 9 and 12 bytes and the empty line: the first
  // article starts at byte 33, "x" and "###" take 8 bytes, "###" 5 more.
  EXPECT_EQ(result.issue,
            "A 00033\r\nB 00041\r\nCaf\x82 00046\r\n\r\n"
            "x\r\n###\r\n"
            "###\r\n"
            "\x01\t\xFF\r\n###\r\n");
}

TEST(Build, TheReaderLoadsWhatItBuilds) {
  std::string source;
  for (int k = 1; k <= 15; ++k) source += "@ Article " + std::to_string(k) + "\nLine one\nLine two\n";
  const BuildResult result = BuildIssue(source);
  ASSERT_THAT(result.Errors(), IsEmpty());
  MemoryNewsStore store(result.issue);
  const ArticleIndex index = LoadIssueIndex(store);
  ASSERT_EQ(index.articleCount, 15);
  for (int k = 1; k <= 15; ++k) {
    EXPECT_EQ(index.titles[k], "Article " + std::to_string(k));
    EXPECT_THAT(ReadArticle(store, index.positions[k]), ElementsAre("Line one", "Line two"));
  }
}

struct Refusal {
  const char* name;
  std::string source;
  std::int64_t line;
  std::int64_t column;
  std::string text;
};

// An article that takes `bytes` bytes in the data file, its "###" line
// included: lines of 78 characters (80 bytes with their line end) and a
// shorter last one.
std::string ArticleOfBytes(const std::string& title, std::size_t bytes) {
  const std::size_t lines = bytes - 7;  // less the last line's end and "###" with its end
  std::string source = "@ " + title + "\n";
  for (std::size_t i = 0; i < lines / 80; ++i) source += std::string(78, 'b') + "\n";
  return source + std::string(lines % 80, 'c') + "\n";
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string Describe(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    out += std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.text + "\n";
  }
  return out;
}

// Two index lines of 9 bytes and the empty line: article A starts at
// byte 21, and article B right after it.
std::string JustFits() { return ArticleOfBytes("A", 99978) + "@ B\n"; }

std::vector<Refusal> Refusals() {
  std::string sixteen;
  for (int k = 1; k <= 16; ++k) sixteen += "@ Article " + std::to_string(k) + "\n";
  const std::string farAway = ArticleOfBytes("A", 99979) + "@ B\n";
  // One cause each, told once: an index of 20000 titles would push every
  // article past byte 99999, and so does a long article on all after it.
  std::string many;
  for (int k = 1; k <= 20000; ++k) many += "@ A\n";
  std::string pushed = "@ 1\nx\n@ 2\nx\n@ 3\nx\n" + ArticleOfBytes("4", 99999);
  for (int k = 5; k <= 15; ++k) pushed += "@ " + std::to_string(k) + "\nx\n";
  return {
      {"twenty thousand articles", many, 16, 0,
       "article 16 of 20000: the reader's index holds 15 at most, so 19985 articles would not be in it"},
      {"articles after a long one beyond byte 99999", pushed, 1258, 0,
       ", beyond 99999, the last byte a five-digit position can name; so would the 10 articles after it"},
      {"no article", "only notes\n", 0, 0, "the source has no article"},
      {"sixteen articles", sixteen, 16, 0, "article 16 of 16: the reader's index holds 15 at most"},
      {"a title of 73 characters", "@ " + std::string(73, 'T') + "\n", 1, 0,
       "the title is 73 characters long; the menu shows 72 at most"},
      {"an article beyond byte 99999", farAway, 1252, 0, "the article would start at byte 100000"},
      {"a body line \"###\"", "@ A\nfine\n###\n", 3, 0, "a body line \"###\" would end the article there"},
      {"a character with no code page 437 form", "@ A\nPrice: 5 \xE2\x82\xAC\n", 2, 10,
       "the character \xE2\x82\xAC (U+20AC) has no form in code page 437"},
      {"the same in a title, after a two-byte character", "@ \xC3\xA9t\xC3\xA9 \xE2\x80\x94 A\n", 1, 7,
       "the character \xE2\x80\x94 (U+2014) has no form"},
      // Shown, these would turn the message round or hide in it: named by code alone.
      {"a right-to-left override", "@ A\nab\xE2\x80\xAE\n", 2, 3, "the character U+202E has no form"},
      {"a combining mark with no letter before it", "@ A\nab\t\xCC\x81\n", 2, 4, "the character U+0301 has no form"},
      {"a zero-width space", "@ A\nab\xE2\x80\x8B\n", 2, 3, "the character U+200B has no form"},
      {"a carriage return inside a line", "@ A\nbefore\rafter\n", 2, 7, "a carriage return inside a line"},
      {"a tab in a title", "@ A\tB\nx\n", 1, 4, "a tab in a title: the menu draws it to the next tab stop"},
      {"tabs in a title after a two-byte character", "@ \xC3\xA9\t\t\nx\n", 1, 4, "a tab in a title"},
      {"bytes that are not UTF-8", "@ A\nab\xC3(\n", 2, 3, "not UTF-8"},
      {"an overlong form", "@ A\n\xC0\xAF\n", 2, 1, "not UTF-8"},
      // The reading stops there: nothing after such a line is read.
      {"a body line of 32768 characters", "@ A\nfine\n" + std::string(32768, 'x') + "\n\xE2\x82\xAC\n", 3, 0,
       "the line is longer than the 32767 characters the reader holds; nothing after it was read"},
      {"a body line of 40000 characters, wide ones", "@ A\n" + Repeat("\xE2\x94\x80", 40000) + "\n@ B\n", 2, 0,
       "the line is longer than the 32767 characters the reader holds"},
      {"a title of 40000 characters", "@ " + std::string(40000, 'T') + "\nx\n", 1, 0,
       "the line is longer than the 32767 characters the reader holds"},
      {"notes with no line end", std::string(40000, '\0'), 1, 0,
       "a line of notes longer than 32767 bytes, more than any line of a source may be"},
      {"a first title that begins with the end-of-file mark", "@  \xE2\x86\x92 Arrows\nx\n", 1, 4,
       "the first title begins with byte 26 (Ctrl-Z), which the reader takes for the end of the file"},
      {"the same as a control character", "@ \x1A\nx\n", 1, 3, "begins with byte 26 (Ctrl-Z)"},
  };
}

TEST(Build, RefusesWhatTheReaderCannotShow) {
  const BuildResult fits = BuildIssue(JustFits());
  ASSERT_THAT(fits.Errors(), IsEmpty()) << Describe(fits.Errors());
  EXPECT_NE(fits.issue.find("B 99999\r\n"), std::string::npos);
  for (const Refusal& r : Refusals()) {
    SCOPED_TRACE(r.name);
    const BuildResult result = BuildIssue(r.source);
    EXPECT_THAT(result.issue, IsEmpty());
    ASSERT_EQ(result.Errors().size(), 1U) << Describe(result.Errors());
    // Many of these sources are titles alone: their empty articles are
    // warned of, and a Ctrl-Z is a control character too; nothing else.
    std::vector<Diagnostic> warnings = result.Warnings();
    std::erase_if(warnings, [](const Diagnostic& d) {
      return d.family == "empty articles" || d.family == "control characters shown as glyphs";
    });
    EXPECT_THAT(warnings, IsEmpty()) << Describe(warnings);
    EXPECT_EQ(result.Errors()[0].line, r.line);
    EXPECT_EQ(result.Errors()[0].column, r.column);
    EXPECT_THAT(result.Errors()[0].text, HasSubstr(r.text));
  }
}

// What the editor rarely means, or what the reader shows badly, is warned
// of and built: a control character the reader shows as a glyph, an empty
// title, and a line so wide that it scrolls the screen, told apart from
// one that only wraps onto the next row.
TEST(Build, WarnsOfWhatTheReaderShowsOtherwiseThanMeant) {
  const struct {
    const char* name;
    std::string source;
    std::string warning;  // "LINE:COLUMN: text"
  } cases[] = {
      {"a NUL", std::string("@ A\nab\0c\n", 9), "2:3: the control character U+0000 is byte 0 in code page 437, which the reader "
                                     "shows as a blank: write a blank if one is meant"},
      {"an ESC", "@ A\n\x1b[31m\n", "2:1: the control character U+001B is byte 27 in code page 437, which the "
                                     "reader shows as the glyph \xE2\x86\x90: write the glyph itself if it is meant"},
      {"a DEL", "@ A\nx\x7f\n", "2:2: the control character U+007F is byte 127 in code page 437, which the reader "
                                "shows as the glyph \xE2\x8C\x82: write the glyph itself if it is meant"},
      {"an empty title", "@\ntext\n", "1:0: the title of article 1 is empty: the menu shows an empty highlight for it"},
      {"a title of blanks", "@    \ntext\n", "1:0: the title of article 1 is empty: the menu shows an empty highlight for it"},
      {"a line that wraps", "@ A\nfirst\n" + std::string(160, 'w') + "\n",
       "3:0: the line is 160 columns wide; the screen has 80: the part past column 80 wraps onto the next row, and "
       "the next line is then drawn over it"},
      // From row 4, 21 rows reach row 24, the last that the text fills
      // before the screen scrolls; one character more scrolls it.
      {"a line that fills rows 4 to 24", "@ A\nfirst\n" + std::string(21 * 80, 'w') + "\n",
       "3:0: the line is 1680 columns wide; the screen has 80: the part past column 80 wraps onto the next row, and "
       "the next line is then drawn over it"},
      {"a line that scrolls the screen", "@ A\nfirst\n" + std::string(21 * 80 + 1, 'w') + "\n",
       "3:0: the line is 1681 columns wide; the screen has 80: the line wraps onto the rows below and past row 24, "
       "so rows 1 to 24 scroll up, the title line at the top leaving the screen first, then the article's first "
       "line and the rule"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildResult result = BuildIssue(c.source);
    EXPECT_THAT(result.Errors(), IsEmpty()) << Describe(result.Errors());
    EXPECT_FALSE(result.issue.empty());
    EXPECT_EQ(Describe(result.Warnings()), c.warning + "\n");
  }
}

TEST(Build, ReportsEveryErrorInSourceOrder) {
  const BuildResult result = BuildIssue("@ " + std::string(80, 'T') + "\n###\n\xE2\x82\xAC and \xE2\x82\xAC\n");
  using Place = std::pair<std::int64_t, std::int64_t>;
  std::vector<Place> places;
  for (const Diagnostic& d : result.Errors()) places.emplace_back(d.line, d.column);
  EXPECT_THAT(places, ElementsAre(Place{1, 0}, Place{2, 0}, Place{3, 1}, Place{3, 7})) << Describe(result.Errors());
}

// A letter and the accents written after it, as some editors save them,
// are composed to NFC first: what then has a form in code page 437 builds
// byte for byte as the composed source does.
TEST(Build, ComposesALetterAndItsMarksIntoOneCharacter) {
  const struct {
    const char* name;
    std::string decomposed;
    std::string composed;
  } cases[] = {
      {"e and an acute accent", "Cafe\xCC\x81!", "Caf\xC3\xA9!"},
      {"A and a ring above, n and a tilde", "A\xCC\x8A n\xCC\x83", "\xC3\x85 \xC3\xB1"},
      {"u, a diaeresis and a second letter", "u\xCC\x88" "ber", "\xC3\xBC" "ber"},
      {"the ohm sign, whose NFC form is omega", "5 \xE2\x84\xA6", "5 \xCE\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildResult decomposed = BuildIssue("@ T" + c.decomposed + "\n" + c.decomposed + "\n@ B\nx\n");
    ASSERT_THAT(decomposed.Errors(), IsEmpty()) << Describe(decomposed.Errors());
    EXPECT_EQ(decomposed.issue, BuildIssue("@ T" + c.composed + "\n" + c.composed + "\n@ B\nx\n").issue);
  }
  // é is byte 130, and one byte in the positions of the index.
  EXPECT_EQ(BuildIssue("@ Cafe\xCC\x81\ne\xCC\x81\n").issue, "Caf\x82 00015\r\n\r\n\x82\r\n###\r\n");
}

// A letter and its marks that have no form even composed are one error,
// which names the letter; a mark with no letter before it to join is a
// character of its own. Columns count the source's characters.
TEST(Build, NamesTheLetterOfMarksWithNoForm) {
  const std::string noForm = " has no form in code page 437";
  const std::string evenComposed = noForm + ", composed or not";
  const struct {
    const char* name;
    std::string line;
    std::int64_t column;
    std::string text;
  } cases[] = {
      {"n and a grave accent", "an\xCC\x80", 2, "the character \xC7\xB9 (n with U+0300)" + evenComposed},
      {"a letter with two marks", "a\xCC\x88\xCC\x84", 1,
       "the character \xC7\x9F (a with U+0308 and U+0304)" + evenComposed},
      {"a letter and a mark with no composed form", "ab\xCC\x81", 2,
       "the character b\xCC\x81 (b with U+0301)" + evenComposed},
      {"a composed letter and one mark more", "\xC3\xA9\xCC\x81", 1,
       "the character \xC3\xA9\xCC\x81 (\xC3\xA9 with U+0301)" + evenComposed},
      {"more marks than a message names", "e" + Repeat("\xCC\x81", 6), 1,
       "the character e with U+0301, U+0301, U+0301, U+0301 and 2 more" + evenComposed},
      {"a hidden character and a mark", "\xE2\x80\x8B\xCC\x81", 1, "the character U+200B with U+0301" + evenComposed},
      {"a mark at the start of a line", "\xCC\x81x", 1, "the character U+0301" + noForm},
      {"a mark after a control", "x\x1A\xCC\x81", 3, "the character U+0301" + noForm},
      {"a mark after bytes that are not UTF-8", "\xFF\xCC\x81", 2, "the character U+0301" + noForm},
      {"a character after a composed one, at its own column", "e\xCC\x81\xE2\x82\xAC", 3,
       "the character \xE2\x82\xAC (U+20AC)" + noForm},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildResult result = BuildIssue("@ A\nok\n" + c.line + "\n");
    EXPECT_THAT(result.issue, IsEmpty());
    std::vector<Diagnostic> errors = result.Errors();
    // The bytes that are not UTF-8 are an error of their own.
    if (c.line.starts_with("\xFF")) errors.erase(errors.begin());
    ASSERT_EQ(errors.size(), 1U) << Describe(result.Errors());
    EXPECT_EQ(errors[0].line, 3);
    EXPECT_EQ(errors[0].column, c.column);
    EXPECT_EQ(errors[0].text, c.text);
  }
  // In a title, what follows a composed letter is at its own column too.
  const BuildResult title = BuildIssue("@ Ne\xCC\x81n\xCC\x80\tx\nok\n");
  using Place = std::pair<std::int64_t, std::int64_t>;
  std::vector<Place> places;
  for (const Diagnostic& d : title.Errors()) places.emplace_back(d.line, d.column);
  EXPECT_THAT(places, ElementsAre(Place{1, 6}, Place{1, 8})) << Describe(title.Errors());
}

// The parts, of `linePart` bytes or so, that SourceReader gives the lines
// of `source` in, read a byte at a time.
std::vector<std::string> LineParts(const std::string& source, std::size_t linePart) {
  struct Parts final : SourceHandler {
    void Title(const SourceLine& title) override { parts.push_back(title.text); }
    void Body(const SourceLine& line) override { parts.push_back(line.text); }
    void LineGoesOn(std::string_view more) override { parts.emplace_back(more); }
    void LineEnds() override {}
    void ArticleEnd() override {}
    std::vector<std::string> parts;
  } handler;
  SourceReader reader(handler, linePart);
  for (const char byte : source) reader.Feed(std::string_view(&byte, 1));
  reader.End();
  return handler.parts;
}

// A long line is read in parts, and a mark may come in the part after its
// letter: it joins it all the same, whatever the size of the parts.
TEST(Build, AMarkInThePartAfterItsLetterJoinsIt) {
  int marksAfterACut = 0;
  for (std::size_t lead = 0; lead < 24; ++lead) {
    const std::string x(lead, 'x');
    const std::string tail(24, 'y');
    const std::string accepted = "@ A\n" + x + "e\xCC\x81" + tail + "A\xCC\x8A\n";
    const std::string composed = "@ A\n" + x + "\xC3\xA9" + tail + "\xC3\x85\n";
    const std::string refused = "@ A\n" + x + "n\xCC\x80" + tail + "\n";
    const BuildResult whole = BuildIssue(composed);
    ASSERT_THAT(whole.Errors(), IsEmpty());
    for (std::size_t linePart = 16; linePart <= 20; ++linePart) {
      SCOPED_TRACE("lead " + std::to_string(lead) + ", line parts of " + std::to_string(linePart));
      for (const std::string& source : {accepted, refused}) {
        for (const std::string& part : LineParts(source, linePart)) {
          marksAfterACut += part.starts_with("\xCC") ? 1 : 0;
        }
      }
      SourceInMemory acceptedBytes(accepted, 3);
      const IssuePlan plan = PlanIssue(acceptedBytes, {}, linePart);
      ASSERT_THAT(plan.diagnostics, IsEmpty()) << Describe(plan.diagnostics);
      std::string issue;
      EXPECT_TRUE(WriteIssue(acceptedBytes, plan, [&issue](std::string_view piece) { issue += piece; }, linePart));
      EXPECT_EQ(issue, whole.issue);
      SourceInMemory refusedBytes(refused, 3);
      EXPECT_EQ(Describe(PlanIssue(refusedBytes, {}, linePart).diagnostics),
                "2:" + std::to_string(lead + 1) + ": the character \xC7\xB9 (n with U+0300) has no form in code page 437, "
                "composed or not\n");
    }
  }
  EXPECT_GE(marksAfterACut, 10) << "cuts fall between a letter and its mark";
}

std::string WideLines() {
  return "@ A\n" + std::string(80, 'w') + "\n" + std::string(81, 'w') + "\n" + std::string(10, '\t') + "\n" +
         std::string(10, '\t') + "x\n";
}

TEST(Build, WarnsOfLinesWiderThanTheScreenAndGoesOn) {
  const BuildResult result = BuildIssue(WideLines());
  EXPECT_THAT(result.Errors(), IsEmpty());
  EXPECT_THAT(result.issue, Not(IsEmpty()));
  ASSERT_EQ(result.Warnings().size(), 2U);
  EXPECT_EQ(result.Warnings()[0].line, 3);
  EXPECT_THAT(result.Warnings()[0].text,
              HasSubstr("81 columns wide; the screen has 80: the part past column 80 wraps onto the next row, "
                        "and the next line is then drawn over it"));
  EXPECT_EQ(result.Warnings()[1].line, 5);
}

// The longest line the reader holds, of characters that take two and three
// bytes in UTF-8 and one in the data file.
std::string LongestLines() {
  return "@ A\n" + std::string(32767, 'x') + "\n" + Repeat("\xC3\xA9", 32767) + "\n" +
         Repeat("\xE2\x94\x80", 32767) + "\n";
}

TEST(Build, TakesTheLongestLineTheReaderHolds) {
  const BuildResult result = BuildIssue(LongestLines());
  EXPECT_THAT(result.Errors(), IsEmpty()) << Describe(result.Errors());
  EXPECT_EQ(result.Warnings().size(), 3U);
}

// What an editor on another system saves: a byte-order mark first.
TEST(Build, SkipsAUtf8ByteOrderMark) {
  const BuildResult result = BuildIssue("\xEF\xBB\xBF@ First\nH\n@ Second\nH\n");
  ASSERT_THAT(result.Errors(), IsEmpty()) << Describe(result.Errors());
  MemoryNewsStore store(result.issue);
  const ArticleIndex index = LoadIssueIndex(store);
  ASSERT_EQ(index.articleCount, 2);
  EXPECT_EQ(index.titles[1], "First");
  EXPECT_EQ(index.titles[2], "Second");
  // Only at the very start: elsewhere it is a character with no form.
  EXPECT_THAT(BuildIssue("@ A\n\xEF\xBB\xBFx\n").Errors(), ElementsAre(Field(&Diagnostic::line, 2)));
}

// `text` (code points) in UTF-16 or UTF-32, with and without a byte-order
// mark; "@ A\nB\n" unless told.
std::string Wide(const std::string& bom, int unit, bool bigEndian, const std::u32string& text = U"@ A\nB\n") {
  std::string out = bom;
  for (const char32_t c : text) {
    std::string code(static_cast<std::size_t>(unit), '\0');
    for (int i = 0; i < unit; ++i) {
      const auto byte = static_cast<char>((c >> (8 * i)) & 0xFF);
      code[static_cast<std::size_t>(bigEndian ? unit - 1 - i : i)] = byte;
    }
    out += code;
  }
  return out;
}

TEST(Build, RefusesUtf16AndUtf32NamingTheEncoding) {
  const struct {
    const char* name;
    std::string source;
    std::string encoding;
  } cases[] = {
      {"UTF-16LE with its mark", Wide("\xFF\xFE", 2, false), "UTF-16 (little-endian)"},
      {"UTF-16BE with its mark", Wide("\xFE\xFF", 2, true), "UTF-16 (big-endian)"},
      {"UTF-32LE with its mark", Wide(std::string("\xFF\xFE\0\0", 4), 4, false), "UTF-32 (little-endian)"},
      {"UTF-32BE with its mark", Wide(std::string("\0\0\xFE\xFF", 4), 4, true), "UTF-32 (big-endian)"},
      {"UTF-16LE with no mark", Wide("", 2, false), "UTF-16 (little-endian)"},
      {"UTF-16BE with no mark", Wide("", 2, true), "UTF-16 (big-endian)"},
      {"UTF-32LE with no mark", Wide("", 4, false), "UTF-32 (little-endian)"},
      {"UTF-32BE with no mark", Wide("", 4, true), "UTF-32 (big-endian)"},
      // Whatever the first characters are.
      {"UTF-16LE with no mark, accents first", Wide("", 2, false, U"\u00e9\u00e9\n@ A\nB\n"), "UTF-16 (little-endian)"},
      {"UTF-16BE with no mark, accents first", Wide("", 2, true, U"\u00e9\u00e9\n@ A\nB\n"), "UTF-16 (big-endian)"},
      {"UTF-16LE with no mark, Japanese", Wide("", 2, false, U"\u65e5\u672c\n@ \u65e5\u672c\u8a9e\n\u672c\u6587\n"),
       "UTF-16 (little-endian)"},
      {"UTF-16BE with no mark, Greek", Wide("", 2, true, U"\u0391\u03b8\u03ae\u03bd\u03b1\n@ A\nB\n"),
       "UTF-16 (big-endian)"},
      {"UTF-32LE with no mark, accents first", Wide("", 4, false, U"\u00e9\u00e9\n@ A\nB\n"), "UTF-32 (little-endian)"},
      {"UTF-32BE with no mark, an emoji first", Wide("", 4, true, U"\U0001F41D\n@ A\nB\n"), "UTF-32 (big-endian)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BuildResult result = BuildIssue(c.source);
    EXPECT_THAT(result.issue, IsEmpty());
    ASSERT_EQ(result.Errors().size(), 1U) << Describe(result.Errors());
    EXPECT_EQ(result.Errors()[0].line, 0);
    EXPECT_THAT(result.Errors()[0].text, HasSubstr("the source is in " + c.encoding));
    EXPECT_THAT(result.Errors()[0].text, HasSubstr("save it as UTF-8"));
  }
  // A NUL in a UTF-8 source is a character like another, even a few of them.
  EXPECT_THAT(BuildIssue(std::string("@ A\nx\0y\n", 9)).Errors(), IsEmpty());
  EXPECT_THAT(BuildIssue(std::string("@ A\nx\0y\0z\0\nand then a line of text\n", 31)).Errors(), IsEmpty());
}

// The codes the reader's console acts on instead of showing a glyph, typed
// as the control character or as the glyph that stands for it.
TEST(Build, RefusesCharactersThatActInsteadOfShowing) {
  const struct {
    std::string character;
    int code;
    std::string effect;
  } cases[] = {
      {"\x07", 7, "a bell: it rings the terminal's bell"},
      {"\xE2\x80\xA2", 7, "a bell"},
      {"\x0B", 11, "a vertical tab: it moves the cursor to the top left corner of the screen"},
      {"\xE2\x99\x82", 11, "a vertical tab"},
      {"\x0C", 12, "a form feed: it clears the reader's whole screen"},
      {"\xE2\x99\x80", 12, "a form feed"},
      {"\x1C", 28, "a file separator: it moves the cursor right"},
      {"\xE2\x88\x9F", 28, "a file separator: it moves the cursor right"},
      {"\x1D", 29, "a group separator: it moves the cursor left"},
      {"\xE2\x86\x94", 29, "a group separator: it moves the cursor left"},
      {"\x1E", 30, "a record separator: it moves the cursor up"},
      {"\xE2\x96\xB2", 30, "a record separator: it moves the cursor up"},
      {"\x1F", 31, "a unit separator: it moves the cursor down"},
      {"\xE2\x96\xBC", 31, "a unit separator: it moves the cursor down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string byte = "byte " + std::to_string(c.code);
    const BuildResult body = BuildIssue("@ A\nok\nab" + c.character + "\n");
    EXPECT_THAT(body.issue, IsEmpty());
    ASSERT_EQ(body.Errors().size(), 1U) << Describe(body.Errors());
    EXPECT_EQ(body.Errors()[0].line, 3);
    EXPECT_EQ(body.Errors()[0].column, 3);
    EXPECT_THAT(body.Errors()[0].text, HasSubstr(byte + " in code page 437, " + c.effect));
    EXPECT_THAT(body.Errors()[0].text, HasSubstr("instead of showing a glyph"));
    const BuildResult title = BuildIssue("@ Ti" + c.character + "tle\nok\n");
    ASSERT_EQ(title.Errors().size(), 1U) << Describe(title.Errors());
    EXPECT_EQ(title.Errors()[0].line, 1);
    EXPECT_EQ(title.Errors()[0].column, 5);
    EXPECT_THAT(title.Errors()[0].text, HasSubstr(byte));
  }
  // In a body a tab moves to the next stop, as the editor means it to.
  EXPECT_THAT(BuildIssue("@ AB\n\tx\n").Errors(), IsEmpty());
}

// The codes build refuses are those the reader's screen acts on, save the
// tab the editor means, and CR and LF, where the screen starts the next row
// as at a line end (a CR is refused for a reason of its own).
TEST(ActingCodes, AreTheCodesTheScreenActsOn) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    Screen screen;
    screen.Locate(5, 5);
    screen.Write(std::string(1, static_cast<char>(code)));
    const bool showsGlyph = screen.At(5, 5).ch == code && screen.CursorRow() == 5 &&
                            screen.CursorColumn() == 6 && screen.Bells() == 0;
    const bool lineEndOrTab = code == '\t' || code == '\n' || code == '\r';
    EXPECT_EQ(ActingCodeOf(static_cast<std::uint8_t>(code)) != nullptr, !showsGlyph && !lineEndOrTab);
  }
}

// Every source these tests build, and the fuzz corpus taken as sources.
std::vector<std::pair<std::string, std::string>> AllSources() {
  std::vector<std::pair<std::string, std::string>> sources = {
      {"longest lines", LongestLines()},
      {"wide lines", WideLines()},
      {"just fits", JustFits()},
      {"a byte-order mark", "\xEF\xBB\xBF@ First\nH\n@ Second\nH\n"},
      {"the sample", ReadFile(SourceDir() / "examples" / "quarry-end.txt")},
  };
  for (const Refusal& r : Refusals()) sources.emplace_back(r.name, r.source);
  const std::filesystem::path corpus = SourceDir() / "fuzz" / "corpus";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file()) sources.emplace_back(entry.path().string(), ReadFile(entry.path()));
  }
  return sources;
}

// The rule the editor relies on: what build writes, check passes and the
// reader shows to the end of every article, its menu whole: no title of it
// holds a tab, however the source's titles were written.
TEST(BuildProperty, NeverWritesAFileThatCheckRejects) {
  int built = 0;
  int titleTabs = 0;
  for (const auto& [name, source] : AllSources()) {
    SCOPED_TRACE(name);
    const std::vector<SourceArticle> articles = ParseSource(source);
    const bool tabbed = std::any_of(articles.begin(), articles.end(), [](const SourceArticle& a) {
      return a.title.text.find('\t') != std::string::npos;
    });
    titleTabs += tabbed ? 1 : 0;
    const BuildResult result = BuildIssue(source);
    if (!result.Errors().empty()) continue;
    ++built;
    EXPECT_FALSE(tabbed);
    MemoryNewsStore store(result.issue);
    const CheckReport report = CheckIssue(store);
    EXPECT_TRUE(report.Passes()) << report.findings.front().text;
    EXPECT_TRUE(ReaderShowsEveryArticle(store));
    const ArticleIndex index = LoadIssueIndex(store);
    for (int k = 1; k <= index.articleCount; ++k) EXPECT_EQ(index.titles[k].find('\t'), std::string::npos);
  }
  EXPECT_GE(built, 4);
  EXPECT_GE(titleTabs, 3) << "sources with tabs in titles are among those tried";
}

}  // namespace
}  // namespace qel::press_test
