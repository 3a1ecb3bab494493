// qel-press list and show speak as the reader and check do: the pages are
// the screens the reader shows, and a problem is check's finding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "fixtures.h"
#include "issue_builder.h"
#include "press/issue/headless.h"
#include "press_run.h"
#include "reader_texts.h"
#include "temp_dir.h"

namespace qel::press_test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using reader_texts::FinishPrompt;

bool Finished(const Screen& screen) {
  const std::string text = screen.Text();
  return text.substr(text.rfind('\n') + 1).find(FinishPrompt) != std::string::npos;
}

// The screens the headless reader shows for entry `k`: Enter on it, then a
// key at each page break until the finish prompt shows.
int ScreensShown(NewsStore& store, int k) {
  std::vector<std::string> keys(static_cast<std::size_t>(k - 1), "\x1b[B");
  keys.emplace_back("\r");
  for (int screens = 1; screens < 100; ++screens) {
    if (Finished(RunHeadless(store, keys).screen)) return screens;
    keys.emplace_back(" ");
  }
  return -1;
}

TEST(List, PagesAreTheScreensTheReaderShows) {
  std::vector<fixtures::FixtureArticle> articles;
  for (const int lines : {19, 20, 21, 22, 40, 41, 42, 43, 61, 62, 63, 64}) {
    articles.push_back({std::to_string(lines) + " lines", fixtures::NumberedLines(lines)});
  }
  const std::string issue = fixtures::BuildIssue(articles);
  const Result r = Press({"list", "-"}, {issue});
  ASSERT_EQ(r.status, PressDone) << r.err;
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), articles.size() + 1);
  MemoryNewsStore store(issue);
  for (std::size_t k = 1; k <= articles.size(); ++k) {
    SCOPED_TRACE(articles[k - 1].title);
    const int shown = ScreensShown(store, static_cast<int>(k));
    EXPECT_THAT(rows[k], EndsWith(" " + std::to_string(articles[k - 1].lines.size()) + "  " +
                                  std::string(5 - std::to_string(shown).size(), ' ') + std::to_string(shown)));
  }
}

TEST(List, ColumnsStayAlignedForLargeCounts) {
  const std::string issue = fixtures::BuildIssue(
      {{"Short", fixtures::NumberedLines(3)}, {"Long", std::vector<std::string>(200001, "x")}});
  const Result r = Press({"list", "-"}, {issue});
  ASSERT_EQ(r.status, PressDone) << r.err;
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 3U);
  const std::size_t width = rows[0].size();
  for (const std::string& row : rows) EXPECT_EQ(row.size(), width) << row;
  // Each number ends where its heading ends.
  const std::size_t positionEnd = rows[0].find("Position") + 8;
  const std::size_t linesEnd = rows[0].find("Lines") + 5;
  EXPECT_EQ(rows[2].find("200001") + 6, linesEnd) << r.out;
  for (std::size_t k = 1; k <= 2; ++k) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(rows[k][positionEnd - 1]))) << rows[k];
    EXPECT_EQ(rows[k][positionEnd], ' ') << rows[k];
  }
  EXPECT_THAT(rows[2], EndsWith("9524"));
}

// A tab in a title runs to the menu's next tab stop, so list shows blanks
// to there, as the reader's menu does, and keeps its columns aligned.
TEST(List, ATitleShowsAsTheMenuDrawsIt) {
  const std::string issue = fixtures::BuildIssue({{"Longer title", {"a"}}, {"x\ty", {"b"}}});
  const Result r = Press({"list", "-"}, {issue});
  const std::vector<std::string> rows = Lines(r.out);
  ASSERT_EQ(rows.size(), 3U) << r.err;
  // The window starts at column 31, the titles at 35: the tab runs to 41.
  EXPECT_THAT(rows[2], StartsWith("  2  x     y        "));
  EXPECT_EQ(rows[1].size(), rows[2].size());
  MemoryNewsStore store(issue);
  EXPECT_THAT(RunHeadless(store, {}).screen.Text(), HasSubstr("x     y"));
}

TEST(List, ProblemsAreChecksFindings) {
  TempDir dir;
  std::string noMarker = fixtures::BuildIssue({{"Fine", {"a"}}, {"Runs off", fixtures::NumberedLines(3)}});
  noMarker.resize(noMarker.size() - 5);  // drop the last "###\r\n"
  dir.Write("nomarker.qel", noMarker);
  dir.Write("title73.qel", fixtures::BuildIssue({{std::string(73, 'T'), {"text"}}}));
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"nomarker.qel", ":6: byte 39: error: article 2 has no \"###\" line between its start and the end of the file"},
      {"title73.qel", ":1: byte 1: error: the title is 73 characters long; the menu window fits 72 at most"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = (dir.Path() / c.file).string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", file}, std::vector<std::string>{"show", file, "1"}}) {
      SCOPED_TRACE(args[0]);
      const Result r = Press(args);
      EXPECT_EQ(r.status, PressProblems);
      ExpectMessages(r.err, 1);
      EXPECT_EQ(r.err, "qel-press: " + file + c.message + "\n");
      EXPECT_THAT(r.err, Not(HasSubstr("no CR")));
    }
  }
}

}  // namespace
}  // namespace qel::press_test
