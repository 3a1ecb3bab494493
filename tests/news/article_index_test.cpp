/*
 * Tests LoadIndex, which reads the index lines at the head of a news file into 1-based title and
 * position arrays and closes the file afterwards. In every case shown, the last five characters of
 * a line are the position field, the character before them is skipped, and the rest is the title.
 * Lines of ### are skipped and an empty line ends the index. Well-formed inputs are checked entry
 * by entry. Damaged ones must raise a Failure whose text contains a given phrase.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "test_support.h"
#include "news/article_index.h"
#include "news/position_field.h"

namespace qel {
namespace {

using ::qel::testing::FailureText;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Builds one index line, with the position zero-padded to five digits after a blank.
std::string Entry(const std::string& title, int position) {
  char field[8];
  std::snprintf(field, sizeof field, "%05d", position);
  return title + " " + field + "\r\n";
}

std::string Entries(int count) {
  std::string index;
  for (int k = 1; k <= count; ++k) index += Entry("Article " + std::to_string(k), k);
  return index;
}

std::vector<std::string> Titles(const ArticleIndex& index) {
  // Slot 0 is unused, so entries run from 1 to articleCount.
  return {index.titles.begin() + 1, index.titles.begin() + 1 + index.articleCount};
}

std::vector<float> Positions(const ArticleIndex& index) {
  return {index.positions.begin() + 1, index.positions.begin() + 1 + index.articleCount};
}

ArticleIndex Load(const std::string& bytes) {
  MemoryNewsStore store(bytes);
  NewsFile file(store);
  ArticleIndex index;
  LoadIndex(index, file);
  // A load that succeeds leaves the file closed.
  EXPECT_FALSE(file.IsOpen());
  return index;
}

TEST(LoadIndex, PositionsLeadToTheirArticles) {
  const std::string issue = fixtures::AssembleIssue({{"Editor's note", 1}, {"Second story  ", 2}, {"Tips", 3}},
                                                    {"Welcome!\r\nMore.\r\n###\r\n",
                                                     "\r\nIt starts empty.\r\n###\r\n", "Tip one\r\n###\r\n\x1A"});
  MemoryNewsStore store(issue);
  NewsFile file(store);
  ArticleIndex index;
  LoadIndex(index, file);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THAT(Titles(index), ElementsAreArray({"Editor's note", "Second story  ", "Tips"}));
  // "Second story  " counts its two trailing blanks: 12 + 2 = 14.
  EXPECT_EQ(index.longestTitle, 14);
  EXPECT_EQ(index.titles[0], "");
  EXPECT_EQ(index.positions[0], 0);

  const std::vector<std::string> firstLines = {"Welcome!", "", "Tip one"};
  for (int k = 1; k <= index.articleCount; ++k) {
    file.Open();
    // Positions are stored as floats and are rounded to a byte offset before seeking.
    file.Position(RoundHalfEven(index.positions[k]));
    EXPECT_EQ(ReadLine(file), firstLines[k - 1]) << k;
    file.Close();
  }
}

struct IndexCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> titles;
  std::vector<float> positions;
  int longestTitle;
};

// In "Ab   x12345" the field is "12345", 'x' is skipped and "Ab   " is the title. A line of
// exactly six characters gives an empty title. Article text read before any empty line becomes an
// entry: "some article text" splits into "some articl" and " text", which reads as 0. A field that
// is not a number also reads as 0.
const std::vector<IndexCase> IndexCases = {
    {"StartsWithAnEmptyLine", "\r\nOne 00001\r\n", {}, {}, 0},
    {"EndMarkersAreSkipped", "###\r\nOne 00010\r\n###\r\nTwo 00020\r\n\r\n", {"One", "Two"}, {10, 20}, 3},
    {"SixCharactersGiveAnEmptyTitle", "x00042\r\n\r\n", {""}, {42}, 0},
    {"TrailingBlanksCount", "Ab   x12345\r\nAbcd 00002\r\n\r\n", {"Ab   ", "Abcd"}, {12345, 2}, 5},
    {"EqualLengthsKeepTheLongest", "abc 00001\r\nxyz 00002\r\nab 00003\r\n\r\n", {"abc", "xyz", "ab"}, {1, 2, 3}, 3},
    {"SeparatorIsNeverExamined", "Title#00007\r\n\r\n", {"Title"}, {7}, 5},
    {"FieldIsTheLastFiveCharacters", "A  12.5\r\nB -1234\r\nC abcde\r\nD  &H1F\r\n\r\n", {"A", "B", "C", "D"}, {12.5f, -1234, 0, 31}, 1},
    {"ArticleLinesWithoutAnEmptyLineBecomeEntries", "One 00010\r\nsome article text\r\n###\r\n\r\n", {"One", "some articl"}, {10, 0}, 11},
    {"CtrlZAndNulAreTitleBytes", std::string("T\x1Ai\0e 00005\r\n\r\n", 15), {std::string("T\x1Ai\0e", 5)}, {5}, 5},
    {"LeadingBlanksPassTheCheckAndStayInTheTitle", "  Ab 00003\r\n\r\n", {"  Ab"}, {3}, 4},
};

// Names each parameterised case in test output by its name field.
void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }

class LoadIndexCases : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LoadIndexCases, FillsTheIndex) {
  const IndexCase& c = GetParam();
  const ArticleIndex index = Load(c.bytes);
  EXPECT_THAT(Titles(index), ElementsAreArray(c.titles));
  EXPECT_THAT(Positions(index), ElementsAreArray(c.positions));
  EXPECT_EQ(index.longestTitle, c.longestTitle);
}

INSTANTIATE_TEST_SUITE_P(LoadIndex, LoadIndexCases, ::testing::ValuesIn(IndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fifteen entries are accepted, exactly MaxArticles, and "Article 15" is the longest title at 10.
TEST(LoadIndex, HoldsFifteenEntries) {
  const ArticleIndex index = Load(Entries(15) + "###\r\n\r\n");
  ASSERT_EQ(index.articleCount, MaxArticles);
  EXPECT_EQ(index.titles[1], "Article 1");
  EXPECT_EQ(index.titles[15], "Article 15");
  EXPECT_EQ(index.positions[15], 15);
  EXPECT_EQ(index.longestTitle, 10);
}

struct DamagedCase {
  const char* name;
  std::string bytes;
  const char* why;
};

// Blanks or a Ctrl-Z before any entry count as an empty file. Line numbers in the messages count
// ### lines too. Entries without an empty line after them, or with LF-only line ends, run into the
// end of the file without a CR.
const std::vector<DamagedCase> DamagedCases = {
    {"EmptyFile", "", "empty"},
    {"OnlyBlanks", "     ", "empty"},
    {"CtrlZFirst", "\x1A" "One 00001\r\n\r\n", "empty"},
    {"CtrlZAfterBlanks", "   \x1A" "One 00001\r\n\r\n", "empty"},
    {"OneCharacterLine", "One 00001\r\nA\r\n\r\n", "index line 2 is too short"},
    {"FiveCharacterLineAfterAnEndMarker", "One 00001\r\n###\r\nABCDE\r\n\r\n", "index line 3 is too short"},
    {"NoEmptyLine", "One 00001\r\nTwo 00002\r\n", "no CR before the end"},
    {"LfLineEnds", "One 00001\nTwo 00002\n\n", "no CR before the end"},
    {"LineTooLong", std::string(MaxLineLength + 1, 'x') + "\r\n\r\n", "longer than 32767"},
    {"SixteenEntries", Entries(16) + "\r\n", "index line 16 is a sixteenth entry"},
    {"TypeMarkMisfit", "One  1.5%\r\n\r\n", "% mark"},
    {"PositionBeyondARealsRange", "One  1E39\r\n\r\n", "4-byte real"},
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class LoadIndexDamaged : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(LoadIndexDamaged, RaisesTheFailure) {
  MemoryNewsStore store(GetParam().bytes);
  NewsFile file(store);
  ArticleIndex index;
  EXPECT_THAT(FailureText([&] { LoadIndex(index, file); }), HasSubstr(GetParam().why));
  // Even when loading fails, the count never exceeds MaxArticles.
  EXPECT_LE(index.articleCount, MaxArticles);
}

INSTANTIATE_TEST_SUITE_P(LoadIndex, LoadIndexDamaged, ::testing::ValuesIn(DamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel
