// qel-press check: each problem with its place, every problem in one run,
// and a verdict that is always the reader's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "issue_builder.h"
#include "temp_dir.h"
#include "press/check.h"
#include "reader_verdict.h"
#include "sample_issue.h"

namespace qel::press_test {
namespace {

using ::testing::HasSubstr;
using Kind = Finding::Kind;

const std::string Body = "Text\r\n###\r\n";

struct Expected {
  Kind kind;
  std::int64_t line;
  std::int64_t byte;
  std::string text;  // a part of the sentence
};

struct FindingCase {
  const char* name;
  std::string file;
  std::vector<Expected> findings;  // all of them, in order
};

std::string Describe(const std::vector<Finding>& findings) {
  std::ostringstream out;
  for (const Finding& f : findings) {
    out << (f.kind == Kind::Error ? "error" : "warning") << " line " << f.line << " byte " << f.byte << ": "
        << f.text << "\n";
  }
  return out.str();
}

std::vector<FindingCase> FindingCases() {
  std::vector<std::string> sixteen(16, "Entry@1");
  return {
      {"a file of blanks", "   ", {{Kind::Error, 0, 0, "empty or holds only blanks"}}},
      {"a Ctrl-Z first", "\x1a One 00010\r\n\r\n###\r\n", {{Kind::Error, 0, 0, "empty or holds only blanks"}}},
      {"an index line too short", Assemble({"One@1", "abc"}, {Body}), {{Kind::Error, 2, 12, "too short"}}},
      {"a position field that cannot be read", Assemble({"One  1.5%"}, {Body}),
       {{Kind::Error, 1, 1, "the position field \" 1.5%\" cannot be read"}}},
      {"a position of 0", Assemble({"Zero 00000"}, {Body}), {{Kind::Error, 1, 1, "gives 0, below 1"}}},
      {"a negative position", Assemble({"Neg -0012"}, {Body}), {{Kind::Error, 1, 1, "gives -12, below 1"}}},
      {"a position that rounds to 0", Assemble({"Half 000.5"}, {Body}), {{Kind::Error, 1, 1, "gives 0, below 1"}}},
      {"a position beyond the end", Assemble({"Far 09999"}, {Body}),
       {{Kind::Error, 1, 1, "article 1 starts at byte 9999, beyond the end of the file"}}},
      {"a position inside a line", "One 00015\r\n\r\nAbc\r\n###\r\n",
       {{Kind::Warning, 3, 15, "article 1 starts at byte 15, which is not the start of a line"}}},
      {"no end marker", "One 00014\r\n\r\nAbc\r\nDef\r\n",
       {{Kind::Error, 3, 14, "article 1 has no \"###\" line between its start and the end of the file"}}},
      {"an article that runs into the next", Assemble({"One@1", "Two@2"}, {"Abc\r\n", "Def\r\n###\r\n"}),
       {{Kind::Warning, 5, 30, "article 1 runs on into article 2 here"}}},
      {"sixteen entries", Assemble(sixteen, {Body}), {{Kind::Error, 16, 196, "a 16th index entry"}}},
      {"a title of 73 characters", Assemble({std::string(73, 'T') + "@1"}, {Body}),
       {{Kind::Error, 1, 1, "the title is 73 characters long; the menu window fits 72 at most"}}},
      {"lines ended by LF alone", "Title 00014\n\nLine\n###\n", {{Kind::Error, 1, 1, "LF alone"}}},
      {"article lines ended by LF alone", Assemble({"One@1"}, {"Abc\nDef\n###\n"}),
       {{Kind::Error, 3, 14, "article 1: the line never ends: from here on lines end in LF alone"}}},
      {"a line of 81 columns", Assemble({"One@1"}, {std::string(81, 'x') + "\r\n###\r\n"}),
       {{Kind::Warning, 3, 14,
         "the line is 81 columns wide; the screen has 80: the part past column 80 wraps onto the next row, and "
         "the next line is then drawn over it"}}},
      {"codes that act instead of showing",
       Assemble({"One@1", "Bell\a@1"}, {"ab\fcd\f\r\nok\x0b\x1c\x1d\x1e\x1f\r\n\ttab\r\n###\r\n"}),
       {{Kind::Warning, 2, 12, "a bell (byte 7) in the title rings the terminal's bell instead of showing a glyph"},
        {Kind::Warning, 4, 27, "a form feed (byte 12) clears the reader's whole screen instead of showing a glyph"},
        {Kind::Warning, 5, 35, "a vertical tab (byte 11) moves the cursor to the top left corner of the screen"},
        {Kind::Warning, 5, 35, "a file separator (byte 28) moves the cursor right"},
        {Kind::Warning, 5, 35, "a group separator (byte 29) moves the cursor left"},
        {Kind::Warning, 5, 35, "a record separator (byte 30) moves the cursor up"},
        {Kind::Warning, 5, 35, "a unit separator (byte 31) moves the cursor down"}}},
      {"a position inside the index", Assemble({"One 00001", "Two 00012"}, {Body}),
       {{Kind::Warning, 1, 1, "article 1 starts inside the index, at byte 1"},
        {Kind::Warning, 2, 12, "article 1 runs on into article 2 here"},
        {Kind::Warning, 2, 12, "article 2 starts inside the index, at byte 12"}}},
      {"ten tabs and a character", Assemble({"One@1"}, {"Start\r\n" + std::string(10, '\t') + "x\r\n###\r\n"}),
       {{Kind::Warning, 4, 21, "the line is 81 columns wide"}}},
      {"no empty line after the index", "One 00001\r\nTwo 00001\r\n",
       {{Kind::Error, 3, 23, "no empty line ends the index section"}}},
      {"no articles", "\r\n###\r\n", {{Kind::Error, 1, 1, "the index lists no articles"}}},
      {"an index line of 40000 characters", std::string(40000, 'T') + " 00001\r\n\r\n",
       {{Kind::Error, 1, 1, "longer than 32767 characters"}}},
      {"an article line of 40000 characters", Assemble({"One@1"}, {std::string(40000, 'x') + "\r\n###\r\n"}),
       {{Kind::Error, 3, 14, "article 1: the line is longer than 32767 characters"}}},
      {"several problems at once",
       Assemble({"One@1", "abc", std::string(73, 'T') + "@2", "Neg -0012"},
                {"x\r\n###\r\n", std::string(81, 'y') + "\r\n"}),
       {{Kind::Error, 2, 12, "too short"},
        {Kind::Error, 3, 17, "the title is 73 characters long"},
        {Kind::Error, 4, 98, "gives -12, below 1"},
        {Kind::Warning, 8, 119, "the line is 81 columns wide"},
        {Kind::Error, 8, 119, "article 3 has no \"###\" line"}}},
  };
}

// Well-formed issues, and those at the edge of what the reader takes.
std::vector<std::pair<const char*, std::string>> SoundIssues() {
  using fixtures::BuildIssue;
  using fixtures::NumberedLines;
  std::vector<fixtures::FixtureArticle> fifteen;
  for (int k = 1; k <= 15; ++k) fifteen.push_back({"Article " + std::to_string(k), NumberedLines(k)});
  return {
      {"one article", BuildIssue({{"Only", NumberedLines(5)}})},
      {"fifteen articles", BuildIssue(fifteen)},
      {"a title of 72 characters", BuildIssue({{std::string(72, 'T'), NumberedLines(2)}})},
      {"an empty title and an empty article", BuildIssue({{"", {}}, {"Second", {"", "text", ""}}})},
      {"articles of 20, 21 and 50 lines",
       BuildIssue({{"Twenty", NumberedLines(20)}, {"Twenty-one", NumberedLines(21)}, {"Fifty", NumberedLines(50)}})},
      {"a line of 80 columns", BuildIssue({{"Wide", {std::string(80, 'w'), std::string(10, '\t')}}})},
      {"two entries for one article", Assemble({"One@1", "Same@1"}, {Body})},
      {"end markers in the index", Assemble({"###", "One@1", "###"}, {Body})},
      {"a last line ended by CR alone", Assemble({"One@1"}, {"Text\r\n###\r"})},
  };
}

TEST(Check, ReportsEachProblemWithItsPlace) {
  for (const FindingCase& c : FindingCases()) {
    SCOPED_TRACE(c.name);
    MemoryNewsStore store(c.file);
    const CheckReport report = CheckIssue(store);
    ASSERT_EQ(report.findings.size(), c.findings.size()) << Describe(report.findings);
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
      const Finding& got = report.findings[i];
      const Expected& want = c.findings[i];
      EXPECT_EQ(got.kind, want.kind) << Describe(report.findings);
      EXPECT_EQ(got.line, want.line) << got.text;
      EXPECT_EQ(got.byte, want.byte) << got.text;
      EXPECT_THAT(got.text, HasSubstr(want.text));
    }
  }
}

TEST(Check, FindsNothingInASoundIssue) {
  for (const auto& [name, file] : SoundIssues()) {
    SCOPED_TRACE(name);
    MemoryNewsStore store(file);
    const CheckReport report = CheckIssue(store);
    EXPECT_TRUE(report.findings.empty()) << Describe(report.findings);
  }
}

TEST(Check, AMissingFileIsAnError) {
  TempDir dir;
  DiskNewsStore store = DiskNewsStore::AtPath(dir.Path() / "NEWS0001.QEL");
  const CheckReport report = CheckIssue(store);
  ASSERT_EQ(report.findings.size(), 1U);
  EXPECT_EQ(report.findings[0].kind, Kind::Error);
  EXPECT_THAT(report.findings[0].text, HasSubstr("cannot be opened"));
  EXPECT_THAT(report.findings[0].text, HasSubstr("No such file"));
}

void ExpectVerdictOfTheReader(const std::string& name, const std::string& file) {
  SCOPED_TRACE(name);
  MemoryNewsStore store(file);
  const bool checked = CheckIssue(store).ReaderShowsEveryArticle();
  EXPECT_EQ(checked, ReaderShowsEveryArticle(store)) << Describe(CheckIssue(store).findings);
}

TEST(CheckVerdict, AgreesWithTheReaderOnEveryFixture) {
  for (const fixtures::DamagedIssue& c : fixtures::DamagedIssues()) {
    if (!c.file.empty()) ExpectVerdictOfTheReader(c.name, c.file);
  }
  for (const FindingCase& c : FindingCases()) ExpectVerdictOfTheReader(c.name, c.file);
  for (const auto& [name, file] : SoundIssues()) ExpectVerdictOfTheReader(name, file);
}

TEST(CheckVerdict, EveryRoadIntoTheErrorScreenFails) {
  for (const fixtures::DamagedIssue& c : fixtures::DamagedIssues()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.file.empty()) dir.Write("NEWS0001.QEL", c.file);
    DiskNewsStore store(dir.Path());
    EXPECT_FALSE(CheckIssue(store).ReaderShowsEveryArticle());
    EXPECT_FALSE(ReaderShowsEveryArticle(store));
  }
}

TEST(CheckVerdict, TheSampleIssuePasses) {
  const std::string sample = SampleIssue();
  ASSERT_FALSE(sample.empty());
  MemoryNewsStore store(sample);
  EXPECT_TRUE(CheckIssue(store).findings.empty()) << Describe(CheckIssue(store).findings);
  EXPECT_TRUE(ReaderShowsEveryArticle(store));
}

TEST(CheckVerdict, AgreesWithTheReaderOnTheFuzzCorpus) {
  const std::filesystem::path corpus = SourceDir() / "fuzz" / "corpus";
  int files = 0;
  if (std::filesystem::is_directory(corpus)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
      if (!entry.is_regular_file()) continue;
      ExpectVerdictOfTheReader(entry.path().filename().string(), ReadFile(entry.path()));
      ++files;
    }
  }
  if (files == 0) GTEST_SKIP() << "no fuzz corpus in " << corpus;
}

}  // namespace
}  // namespace qel::press_test
