// qel-press build: the source format, the data file it makes, and every
// refusal and warning with its place in the source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "news/article_index.h"
#include "press/articles.h"
#include "press/build.h"
#include "press/source.h"

namespace qel::press_test {
namespace {

using ::testing::ElementsAre;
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
  EXPECT_THAT(result.errors, IsEmpty());
  EXPECT_THAT(result.warnings, IsEmpty());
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
  ASSERT_THAT(result.errors, IsEmpty());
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

std::string Describe(const std::vector<Diagnostic>& diagnostics) {
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    out += std::to_string(d.line) + ":" + std::to_string(d.column) + ": " + d.text + "\n";
  }
  return out;
}

TEST(Build, RefusesWhatTheReaderCannotShow) {
  std::string sixteen;
  for (int k = 1; k <= 16; ++k) sixteen += "@ Article " + std::to_string(k) + "\n";
  // Two index lines of 9 bytes and the empty line: article A starts at
  // byte 21, and article B right after it.
  const std::string farAway = ArticleOfBytes("A", 99979) + "@ B\n";
  const std::string justFits = ArticleOfBytes("A", 99978) + "@ B\n";
  const BuildResult fits = BuildIssue(justFits);
  ASSERT_THAT(fits.errors, IsEmpty()) << Describe(fits.errors);
  EXPECT_NE(fits.issue.find("B 99999\r\n"), std::string::npos);
  const Refusal refusals[] = {
      {"no article", "only notes\n", 0, 0, "the source has no article"},
      {"sixteen articles", sixteen, 16, 0, "article 16 of 16: the reader's index holds 15 at most"},
      {"a title of 73 characters", "@ " + std::string(73, 'T') + "\n", 1, 0,
       "the title is 73 characters long; the menu shows 72 at most"},
      {"an article beyond byte 99999", farAway, 1252, 0, "the article would start at byte 100000"},
      {"a body line \"###\"", "@ A\nfine\n###\n", 3, 0, "a body line \"###\" would end the article there"},
      {"a character with no code page 437 form", "@ A\nPrice: 5 \xE2\x82\xAC\n", 2, 10,
       "the character U+20AC has no form in code page 437"},
      {"the same in a title, after a two-byte character", "@ \xC3\xA9t\xC3\xA9 \xE2\x80\x94 A\n", 1, 7,
       "the character U+2014 has no form"},
      {"a carriage return inside a line", "@ A\nbefore\rafter\n", 2, 7, "a carriage return inside a line"},
      {"bytes that are not UTF-8", "@ A\nab\xC3(\n", 2, 3, "not UTF-8"},
      {"an overlong form", "@ A\n\xC0\xAF\n", 2, 1, "not UTF-8"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    const BuildResult result = BuildIssue(r.source);
    EXPECT_THAT(result.issue, IsEmpty());
    ASSERT_EQ(result.errors.size(), 1U) << Describe(result.errors);
    EXPECT_EQ(result.errors[0].line, r.line);
    EXPECT_EQ(result.errors[0].column, r.column);
    EXPECT_THAT(result.errors[0].text, HasSubstr(r.text));
  }
}

TEST(Build, ReportsEveryErrorInSourceOrder) {
  const BuildResult result = BuildIssue("@ " + std::string(80, 'T') + "\n###\n\xE2\x82\xAC and \xE2\x82\xAC\n");
  using Place = std::pair<std::int64_t, std::int64_t>;
  std::vector<Place> places;
  for (const Diagnostic& d : result.errors) places.emplace_back(d.line, d.column);
  EXPECT_THAT(places, ElementsAre(Place{1, 0}, Place{2, 0}, Place{3, 1}, Place{3, 7})) << Describe(result.errors);
}

TEST(Build, WarnsOfLinesWiderThanTheScreenAndGoesOn) {
  const BuildResult result = BuildIssue("@ A\n" + std::string(80, 'w') + "\n" + std::string(81, 'w') + "\n" +
                                        std::string(10, '\t') + "\n" + std::string(10, '\t') + "x\n" +
                                        std::string(80, 'w') + "\a\n");
  EXPECT_THAT(result.errors, IsEmpty());
  EXPECT_THAT(result.issue, Not(IsEmpty()));
  ASSERT_EQ(result.warnings.size(), 2U);
  EXPECT_EQ(result.warnings[0].line, 3);
  EXPECT_THAT(result.warnings[0].text, HasSubstr("81 columns wide"));
  EXPECT_EQ(result.warnings[1].line, 5);
}

}  // namespace
}  // namespace qel::press_test
