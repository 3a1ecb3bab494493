// qel-press check: each problem with its place, every problem in one run,
// and a verdict that is always the reader's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "fixtures.h"
#include "issue_builder.h"
#include "temp_dir.h"
#include "console/keys.h"
#include "press/issue/check.h"
#include "news/news_file.h"
#include "press/issue/headless.h"
#include "reader/colors.h"
#include "reader_verdict.h"
#include "sample_issue.h"

namespace qel::press_test {
namespace {

using ::testing::HasSubstr;
using Severity = Finding::Severity;

// A minimal well-formed article for the cases built with Assemble: one text line and the "###" end
// marker, each ended by CR LF.
const std::string Body = "Text\r\n###\r\n";

// One finding a case expects. Severity, line and byte must match exactly. The text need only be
// contained in the finding's sentence, since it is matched with HasSubstr.
struct Expected {
  Severity severity;
  std::int64_t line;
  std::int64_t byte;
  std::string text;  // a part of the sentence
};

// A file and the findings check must report for it. The count is asserted before any finding is
// compared, so a finding not listed here fails the case as surely as a missing one.
struct FindingCase {
  const char* name;
  std::string file;
  std::vector<Expected> findings;  // all of them, in order
};

// Formats findings one per line, as "error line L byte B: text", for failure messages. Any
// severity other than Error is printed as "warning".
std::string Describe(const std::vector<Finding>& findings) {
  std::ostringstream out;
  for (const Finding& f : findings) {
    out << (f.severity == Severity::Error ? "error" : "warning") << " line " << f.line << " byte " << f.byte << ": "
        << f.text << "\n";
  }
  return out.str();
}

// Each case here is checked twice: for its exact findings in ReportsEachProblemWithItsPlace, and
// for check's verdict against the reader's in AgreesWithTheReaderOnEveryFixture. A case added here
// is held to both.
std::vector<FindingCase> FindingCases() {
  // Sixteen entries, one more than the index holds. Each index line "Entry nnnnn\r\n" takes 13
  // bytes, and bytes count from 1. The 16th line therefore starts at byte 15 × 13 + 1 = 196, where
  // the case below expects the error.
  std::vector<std::string> sixteen(16, "Entry@1");
  return {
      {"a file of blanks", "   ", {{Severity::Error, 0, 0, "empty or holds only blanks"}}},
      {"a Ctrl-Z first", "\x1a One 00010\r\n\r\n###\r\n", {{Severity::Error, 0, 0, "empty or holds only blanks"}}},
      {"an index line too short", Assemble({"One@1", "abc"}, {Body}), {{Severity::Error, 2, 12, "too short"}}},
      {"a position field that cannot be read", Assemble({"One  1.5%"}, {Body}),
       {{Severity::Error, 1, 1, "the position field \" 1.5%\" cannot be read"}}},
      {"a position of 0", Assemble({"Zero 00000"}, {Body}), {{Severity::Error, 1, 1, "gives 0, below 1"}}},
      {"a negative position", Assemble({"Neg -0012"}, {Body}), {{Severity::Error, 1, 1, "gives -12, below 1"}}},
      {"a position that rounds to 0", Assemble({"Half 000.5"}, {Body}), {{Severity::Error, 1, 1, "gives 0, below 1"}}},
      {"a position beyond the end", Assemble({"Far 09999"}, {Body}),
       {{Severity::Error, 1, 1, "article 1 starts at byte 9999, beyond the end of the file"}}},
      {"a position inside a line", "One 00015\r\n\r\nAbc\r\n###\r\n",
       {{Severity::Warning, 3, 15, "article 1 starts at byte 15, which is not the start of a line"}}},
      {"no end marker", "One 00014\r\n\r\nAbc\r\nDef\r\n",
       {{Severity::Error, 3, 14, "article 1 has no \"###\" line between its start and the end of the file"}}},
      {"an article that runs into the next", Assemble({"One@1", "Two@2"}, {"Abc\r\n", "Def\r\n###\r\n"}),
       {{Severity::Warning, 5, 30, "article 1 runs on into article 2 here"}}},
      {"sixteen entries", Assemble(sixteen, {Body}), {{Severity::Error, 16, 196, "a 16th index entry"}}},
      {"a title of 73 characters", Assemble({std::string(73, 'T') + "@1"}, {Body}),
       {{Severity::Error, 1, 1, "the title is 73 characters long; the menu window fits 72 at most"}}},
      {"lines ended by LF alone", "Title 00014\n\nLine\n###\n", {{Severity::Error, 1, 1, "LF alone"}}},
      {"article lines ended by LF alone", Assemble({"One@1"}, {"Abc\nDef\n###\n"}),
       {{Severity::Error, 3, 14, "article 1: the line never ends: from here on lines end in LF alone"}}},
      {"a line of 81 columns", Assemble({"One@1"}, {std::string(81, 'x') + "\r\n###\r\n"}),
       {{Severity::Warning, 3, 14,
         "the line is 81 columns wide; the screen has 80: the part past column 80 wraps onto the next row, and "
         "the next line is then drawn over it"}}},
      {"codes that act instead of showing",
       Assemble({"One@1", "Bell\a@1"}, {"ab\fcd\f\r\nok\x0b\x1c\x1d\x1e\x1f\r\n\ttab\r\n###\r\n"}),
       {{Severity::Warning, 2, 12, "a bell (byte 7) in the title rings the terminal's bell instead of showing a glyph"},
        {Severity::Warning, 4, 27, "a form feed (byte 12) clears the reader's whole screen instead of showing a glyph"},
        {Severity::Warning, 5, 35, "a vertical tab (byte 11) moves the cursor to the top left corner of the screen"},
        {Severity::Warning, 5, 35, "a file separator (byte 28) moves the cursor right"},
        {Severity::Warning, 5, 35, "a group separator (byte 29) moves the cursor left"},
        {Severity::Warning, 5, 35, "a record separator (byte 30) moves the cursor up"},
        {Severity::Warning, 5, 35, "a unit separator (byte 31) moves the cursor down"}}},
      {"a position inside the index", Assemble({"One 00001", "Two 00012"}, {Body}),
       {{Severity::Warning, 1, 1, "article 1 starts inside the index, at byte 1"},
        {Severity::Warning, 2, 12, "article 1 runs on into article 2 here"},
        {Severity::Warning, 2, 12, "article 2 starts inside the index, at byte 12"}}},
      {"ten tabs and a character", Assemble({"One@1"}, {"Start\r\n" + std::string(10, '\t') + "x\r\n###\r\n"}),
       {{Severity::Warning, 4, 21, "the line is 81 columns wide"}}},
      {"no empty line after the index", "One 00001\r\nTwo 00001\r\n",
       {{Severity::Error, 3, 23, "no empty line ends the index section"}}},
      {"no articles", "\r\n###\r\n", {{Severity::Error, 1, 1, "the index lists no articles"}}},
      {"an index line of 40000 characters", std::string(40000, 'T') + " 00001\r\n\r\n",
       {{Severity::Error, 1, 1, "longer than 32767 characters"}}},
      {"an article line of 40000 characters", Assemble({"One@1"}, {std::string(40000, 'x') + "\r\n###\r\n"}),
       {{Severity::Error, 3, 14, "article 1: the line is longer than 32767 characters"}}},
      {"a CR with no LF after it in an article", Assemble({"One@1"}, {"bees\rand\r\n###\r\n"}),
       {{Severity::Warning, 3, 18, "a CR with no LF after it, at byte 18: the reader ends the line there and loses the "
                               "byte after it, \"a\""}}},
      {"a CR doubled before its LF", Assemble({"One@1"}, {"ab\r\r\ncd\r\n###\r\n"}),
       {{Severity::Warning, 3, 16, "a CR with no LF after it, at byte 16"}}},
      {"a CR with no LF after it in the index", "One 00016\r\n\rX\r\nText\r\n###\r\n",
       {{Severity::Warning, 2, 12, "a CR with no LF after it, at byte 12: the reader ends the line there and loses the "
                               "byte after it, \"X\""}}},
      {"an empty title and an empty article", fixtures::BuildIssue({{"", {}}, {"Second", {"", "text", ""}}}),
       {{Severity::Warning, 1, 1, "the title of article 1 is empty: the menu shows an empty highlight for it"},
        {Severity::Warning, 4, 25, "article 1 is empty: the reader shows an empty page for it"}}},
      {"a title of blanks", Assemble({"   @1"}, {Body}), {{Severity::Warning, 1, 1, "the title of article 1 is empty"}}},
      {"a tab in a title that runs over the frame", Assemble({"A\tB@1"}, {Body}),
       {{Severity::Error, 1, 2,
         "a tab (byte 9) in the title of article 1 runs to the next tab stop of the screen: the menu draws the "
         "title 10 columns wide where its length is 3, over the window's right edge"}}},
      {"a tab in a title with room for it", Assemble({"A longer title@1", "x\ty@1"}, {Body}),
       {{Severity::Warning, 2, 24,
         "a tab (byte 9) in the title of article 2 runs to the next tab stop of the screen: the menu draws the "
         "title 8 columns wide where its length is 3, and its highlight with it"}}},
      // No menu is drawn: the title that is too long is all there is to say.
      {"a tab in a title beside one too long", Assemble({std::string(73, 'T') + "@1", "a\tb@1"}, {Body}),
       {{Severity::Error, 1, 1, "the title is 73 characters long"}}},
      {"a tab in a title beside one far too long", Assemble({"a\tb@1", std::string(90, 'T') + "@1"}, {Body}),
       {{Severity::Error, 2, 12, "the title is 90 characters long"}}},
      {"several problems at once",
       Assemble({"One@1", "abc", std::string(73, 'T') + "@2", "Neg -0012"},
                {"x\r\n###\r\n", std::string(81, 'y') + "\r\n"}),
       {{Severity::Error, 2, 12, "too short"},
        {Severity::Error, 3, 17, "the title is 73 characters long"},
        {Severity::Error, 4, 98, "gives -12, below 1"},
        {Severity::Warning, 8, 119, "the line is 81 columns wide"},
        {Severity::Error, 8, 119, "article 3 has no \"###\" line"}}},
  };
}

// Well-formed issues, and those at the edge of what the reader takes.
std::vector<std::pair<const char*, std::string>> SoundIssues() {
  using fixtures::BuildIssue;
  using fixtures::NumberedLines;
  // Fifteen articles, the most an index may hold. Article k gets NumberedLines(k), so no two
  // articles are alike.
  std::vector<fixtures::FixtureArticle> fifteen;
  for (int k = 1; k <= 15; ++k) fifteen.push_back({"Article " + std::to_string(k), NumberedLines(k)});
  // None of these may draw even a warning. The last three show what check accepts: two entries
  // that share one article, "###" lines among the index entries, and a final CR with no LF after
  // it.
  return {
      {"one article", BuildIssue({{"Only", NumberedLines(5)}})},
      {"fifteen articles", BuildIssue(fifteen)},
      {"a title of 72 characters", BuildIssue({{std::string(72, 'T'), NumberedLines(2)}})},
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
    // The counts must agree before the loop indexes both vectors, or the loop could read past the
    // end of the shorter one.
    ASSERT_EQ(report.findings.size(), c.findings.size()) << Describe(report.findings);
    for (std::size_t i = 0; i < c.findings.size(); ++i) {
      const Finding& got = report.findings[i];
      const Expected& want = c.findings[i];
      EXPECT_EQ(got.severity, want.severity) << Describe(report.findings);
      // Line and byte failures print the finding's text, so it is clear which finding is
      // misplaced.
      EXPECT_EQ(got.line, want.line) << got.text;
      EXPECT_EQ(got.byte, want.byte) << got.text;
      EXPECT_THAT(got.text, HasSubstr(want.text));
    }
  }
}

// Even a warning fails here: a sound issue must produce an empty findings list.
TEST(Check, FindsNothingInASoundIssue) {
  for (const auto& [name, file] : SoundIssues()) {
    SCOPED_TRACE(name);
    MemoryNewsStore store(file);
    const CheckReport report = CheckIssue(store);
    EXPECT_TRUE(report.findings.empty()) << Describe(report.findings);
  }
}

// Lines taken for index entries up to the end of the file say nothing of
// their own once it is clear that no empty line ends the index: the one
// cause is all the report holds, and it counts no warning it dropped.
TEST(Check, AnIndexWithNoEndKeepsOnlyItsCause) {
  // Thirty index lines, each ended by a CR with no LF after it and followed by a stray "x". No
  // line is ever empty, so the index section never ends and every line up to the end of the file
  // is taken for an entry.
  std::string file;
  for (int k = 0; k < 30; ++k) file += "Title 00001\rx";
  MemoryNewsStore store(file);
  // The report must keep only the one cause, whatever its second argument allows.
  const CheckReport report = CheckIssue(store, 20);
  ASSERT_EQ(report.findings.size(), 1u) << Describe(report.findings);
  EXPECT_THAT(report.findings[0].text, HasSubstr("no empty line ends the index section"));
  // The warnings those lines would otherwise raise are not counted as dropped either: moreWarnings
  // stays empty.
  EXPECT_TRUE(report.moreWarnings.empty());
}

TEST(Check, AMissingFileIsAnError) {
  TempDir dir;
  // The temporary directory is empty, so opening the store's file fails. The error text must carry
  // the system's own reason, "No such file".
  DiskNewsStore store = DiskNewsStore::AtPath(dir.Path() / "NEWS0001.QEL");
  const CheckReport report = CheckIssue(store);
  ASSERT_EQ(report.findings.size(), 1U);
  EXPECT_EQ(report.findings[0].severity, Severity::Error);
  EXPECT_THAT(report.findings[0].text, HasSubstr("cannot be opened"));
  EXPECT_THAT(report.findings[0].text, HasSubstr("No such file"));
}

// Several entries may lead through the same lines, each from its own
// byte, so that their lines may start apart for a while. Each line is
// examined once, at the first reading that takes it, and each article's
// lines are counted as the pager reads them: so says a reading that
// remembers every line, over files of scraps with entries anywhere in them.
TEST(Check, ExaminesEachLineOnceWhereverEntriesLead) {
  // Scraps chosen to make odd line ends: CR alone, LF alone, CR doubled, bells, end markers, and
  // an 85-character line wider than the screen. "\r\n" appears twice, so proper line ends are
  // drawn more often.
  const std::vector<std::string> scraps = {"a", "\a", "\r", "\n", "\r\n", "\r\n", "###\r\n", "\r\r", "\a\r\r\r",
                                           std::string(85, 'x')};
  // A fixed seed makes every run try the same 600 files, so a failure repeats.
  std::mt19937 random(2026);
  // Gives a number from 0 to n − 1. n is never 0 here: scraps is not empty, and body holds at
  // least five scraps.
  const auto below = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  for (int round = 0; round < 600; ++round) {
    std::string body;
    for (std::size_t n = 5 + below(60); n > 0; --n) body += scraps[below(scraps.size())];
    // Now and then a line too long to read, which ends a reading early.
    if (below(40) == 0) body.insert(below(body.size()), std::string(MaxLineLength + 1, 'y'));
    // Seven rounds in ten end with an end marker. The rest have one only if a "###\r\n" scrap was
    // drawn.
    if (below(10) < 7) body += "###\r\n";
    const std::size_t entries = 1 + below(4);
    // With at most four entries, each index line "Tk nnnnn\r\n" is 10 bytes, and the empty line
    // adds 2. Counting from 1, the body begins at byte 10 × entries + 3. For two entries that is
    // 20 + 2 bytes of index, so the body starts at byte 23.
    const std::size_t bodyStart = 10 * entries + 3;  // after "Tk nnnnn\r\n" lines and "\r\n"
    std::vector<std::int64_t> starts;
    std::string file;
    for (std::size_t k = 1; k <= entries; ++k) {
      // One entry in twenty points past the end, since no file here reaches byte 99999. One in
      // twenty points into the index. The rest point anywhere in the body, often into the middle
      // of a line.
      const std::size_t pick = below(20);
      starts.push_back(pick == 0   ? 99999  // beyond the end
                       : pick == 1 ? static_cast<std::int64_t>(1 + below(bodyStart))
                                   : static_cast<std::int64_t>(bodyStart + below(body.size())));
      char line[16];
      // %05lld pads the position to the five digits an index field holds. "T4 99999\r\n" and its
      // terminating NUL take 11 of the 16 bytes.
      std::snprintf(line, sizeof line, "T%zu %05lld\r\n", k, static_cast<long long>(starts.back()));
      file += line;
    }
    file += "\r\n" + body;
    SCOPED_TRACE(file.size() < 1000 ? testing::PrintToString(file) : "round " + std::to_string(round));
    MemoryNewsStore store(file);

    // The reference reading follows each entry with the reader's own NewsFile and ReadLine. A line
    // counts as examined only at the first reading that reaches its starting byte, and bells are
    // recorded in that order.
    std::set<std::int64_t> seen;
    std::vector<std::int64_t> bells;  // the lines with a bell, each where it is first read
    std::vector<std::optional<std::int64_t>> lines;
    for (const std::int64_t start : starts) {
      NewsFile reading(store);
      reading.Open();
      reading.Position(start);
      // Starts empty. An article whose reading throws a Failure keeps no line count: past the end,
      // a line too long, or no end marker before the file ends.
      lines.emplace_back();
      try {
        // count is the number of lines before "###". It is stored only once the marker is read.
        for (std::int64_t count = 0;; ++count) {
          const std::int64_t at = reading.NextPosition();
          const std::string text = ReadLine(reading);
          if (text == EndMarker) {
            lines.back() = count;
            break;
          }
          // insert reports true only the first time this byte starts a line. A line reached again
          // through another entry adds no second bell.
          if (seen.insert(at).second && text.find('\a') != std::string::npos) bells.push_back(at);
        }
      } catch (const Failure&) {
      }
    }

    // Check must warn of a bell at exactly the bytes, and in the order, the reference found. Its
    // per-article line counts must also match the pager's, including the empty ones.
    const CheckReport report = CheckIssue(store);
    std::vector<std::int64_t> warned;
    for (const Finding& f : report.findings) {
      if (f.text.find("a bell (byte 7)") != std::string::npos) warned.push_back(f.byte);
    }
    EXPECT_EQ(warned, bells);
    EXPECT_EQ(report.articleLines, lines);
  }
}

// Compares check's verdict with the reader's own, which ReaderShowsEveryArticle gets by reading
// the same store. CheckIssue runs a second time only to list the findings on failure.
void ExpectVerdictOfTheReader(const std::string& name, const std::string& file) {
  SCOPED_TRACE(name);
  MemoryNewsStore store(file);
  const bool checked = CheckIssue(store).ReaderShowsEveryArticle();
  EXPECT_EQ(checked, ReaderShowsEveryArticle(store)) << Describe(CheckIssue(store).findings);
}

// Damaged fixtures with an empty file stand for no file at all, which is how the disk test below
// writes them. That case is left to that test.
TEST(CheckVerdict, AgreesWithTheReaderOnEveryFixture) {
  for (const fixtures::DamagedIssue& c : fixtures::DamagedIssues()) {
    if (!c.file.empty()) ExpectVerdictOfTheReader(c.name, c.file);
  }
  for (const FindingCase& c : FindingCases()) ExpectVerdictOfTheReader(c.name, c.file);
  for (const auto& [name, file] : SoundIssues()) ExpectVerdictOfTheReader(name, file);
}

// The pointers point into report.findings and stay valid only while that report lives.
std::vector<const Finding*> FindingsOf(const CheckReport& report, const std::string& words) {
  std::vector<const Finding*> found;
  for (const Finding& f : report.findings) {
    if (f.text.find(words) != std::string::npos) found.push_back(&f);
  }
  return found;
}

// The menu window as the reader's screen shows it: on each row that holds
// cells of the window (any background but the menu's blue), they run
// unbroken from a left edge of the frame to a right one.
bool MenuWindowWhole(const Screen& screen) {
  // In code page 437, 219 is the full block, 221 the left half block and 222 the right half block:
  // the glyphs a frame edge may show.
  constexpr std::uint8_t FullBlock = 219, LeftHalf = 221, RightHalf = 222;
  for (int row = 1; row <= ScreenRows; ++row) {
    int first = 0, last = 0, cells = 0;
    for (int column = 1; column <= ScreenColumns; ++column) {
      // Cells on the menu screen's blue background are outside the window. Every other cell counts
      // toward this row's span.
      if (screen.At(row, column).background == colors::MenuScreen.background) continue;
      if (first == 0) first = column;
      last = column;
      ++cells;
    }
    if (cells == 0) continue;
    // A gap in the row, where blue shows between the first and last window cells, means the window
    // is broken.
    if (cells != last - first + 1) return false;
    const std::uint8_t left = screen.At(row, first).ch, right = screen.At(row, last).ch;
    // Both ends of the row must be frame glyphs. A title drawn over the right edge leaves some
    // other character in the last cell.
    if ((left != FullBlock && left != LeftHalf) || (right != FullBlock && right != RightHalf)) return false;
  }
  return true;
}

// A tab in a title is an error exactly where the reader's menu window
// breaks, and a warning where it holds.
TEST(CheckAgainstTheReader, ATabInATitleIsAnErrorWhereTheMenuBreaks) {
  // Titles on both sides of the line: tabs whose stop runs past the window's edge, and tabs with
  // room for them. One index has no tab, so there the window must be whole and no tab finding
  // raised.
  const std::vector<std::vector<std::string>> indexes = {
      {"A\tB@1"},
      {std::string(10, '\t') + "@1"},
      {"Title\t@1"},
      {"Headline@1", "Second\t@1"},
      {"A longer title@1", "x\ty@1"},
      {"Twelve chars@1", "\tx@1"},
      // The tab and seven letters end in the cell just inside the frame.
      {"\tABCDEFG@1"},
      {"First@1", "Second@1", "Third\t@1", "The longest title of all@1"},
      {"No tab at all@1"},
  };
  int errors = 0, warnings = 0;
  for (const std::vector<std::string>& index : indexes) {
    SCOPED_TRACE(testing::PrintToString(index));
    MemoryNewsStore store(Assemble(index, {Body}));
    const CheckReport report = CheckIssue(store);
    const std::vector<const Finding*> tabs = FindingsOf(report, "a tab (byte 9) in the title");
    int tabbed = 0;
    // Each title holding a tab must raise exactly one tab finding, however many tabs it holds.
    for (const std::string& line : index) tabbed += line.find('\t') != std::string::npos ? 1 : 0;
    ASSERT_EQ(tabs.size(), static_cast<std::size_t>(tabbed)) << Describe(report.findings);
    // With no keys pressed, the headless reader's screen shows the menu window alone.
    const bool whole = MenuWindowWhole(RunHeadless(store, {}).screen);
    const bool anError = std::any_of(tabs.begin(), tabs.end(), [](const Finding* f) { return f->severity == Severity::Error; });
    EXPECT_EQ(anError, !whole) << Describe(report.findings);
    // These indexes have no other fault, so the report passes exactly where the window is whole.
    EXPECT_EQ(report.Passes(), whole);
    // A broken menu is still an error, yet every article stays readable.
    EXPECT_TRUE(report.ReaderShowsEveryArticle()) << "the reader still shows every article";
    for (const Finding* f : tabs) (f->severity == Severity::Error ? errors : warnings) += 1;
  }
  // Both sides of the line are tried.
  EXPECT_GE(errors, 3);
  EXPECT_GE(warnings, 2);
}

// The letters the reader's pager shows on rows 2 to 23 while it waits at
// the article's first page, less the menu's rule.
std::size_t LettersShown(const Screen& screen) {
  // Counts letters on rows 2 to 23 of the screen.
  std::size_t letters = 0;
  for (int row = 2; row <= 23; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) letters += std::isalpha(screen.At(row, column).ch) ? 1 : 0;
  }
  return letters;
}

// A CR with no LF after it is warned of exactly where the reader loses a
// letter of the article.
TEST(CheckAgainstTheReader, ACrWithNoLfIsWarnedOfWhereTheReaderLosesALetter) {
  // The first two bodies lose a letter after a CR. The other three lose none: a proper line end, a
  // tab and a control character with no CR, and a CR alone as the file's very last byte.
  const std::vector<std::string> bodies = {
      "bees\rand\r\n###\r\n",
      "one\rXtwo\r\nthree\rYfour\r\n###\r\n",
      "one\r\ntwo\r\n###\r\n",
      "tab\tand\x01\r\n###\r\n",
      "last\r\n###\r",
  };
  int losses = 0;
  for (const std::string& body : bodies) {
    SCOPED_TRACE(testing::PrintToString(body));
    MemoryNewsStore store(Assemble({"One@1"}, {body}));
    const std::size_t letters =
        static_cast<std::size_t>(std::count_if(body.begin(), body.end() - 7, [](char c) { return std::isalpha(c); }));
    // Enter opens the first article. If the pager shows fewer letters than the body holds, a
    // letter was lost.
    const bool lost = LettersShown(RunHeadless(store, {std::string(keys::xterm::Enter)}).screen) < letters;
    // Check must warn of a lone CR exactly when the reader lost a letter.
    EXPECT_EQ(!FindingsOf(CheckIssue(store), "a CR with no LF after it").empty(), lost);
    losses += lost ? 1 : 0;
  }
  // Exactly two bodies lose a letter, so both outcomes are covered.
  EXPECT_EQ(losses, 2) << "both sides are tried";
}

TEST(CheckVerdict, EveryRoadIntoTheErrorScreenFails) {
  for (const fixtures::DamagedIssue& c : fixtures::DamagedIssues()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // An empty file field means no file is written, so the reader meets a missing file.
    if (!c.file.empty()) dir.Write("NEWS0001.QEL", c.file);
    DiskNewsStore store(dir.Path());
    // Check and the reader must agree that such an issue does not show every article.
    EXPECT_FALSE(CheckIssue(store).ReaderShowsEveryArticle());
    EXPECT_FALSE(ReaderShowsEveryArticle(store));
  }
}

TEST(CheckVerdict, TheSampleIssuePasses) {
  const std::string sample = SampleIssue();
  ASSERT_FALSE(sample.empty());
  MemoryNewsStore store(sample);
  // The sample must draw no finding at all, not even a warning.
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
  // Without a corpus the test is reported as skipped rather than passed with nothing compared.
  if (files == 0) GTEST_SKIP() << "no fuzz corpus in " << corpus;
}

}  // namespace
}  // namespace qel::press_test
