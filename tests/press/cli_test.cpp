// qel-press as an editor uses it: the commands, their output, their exit
// statuses, and a source that survives the trip through the data file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures.h"
#include "issue_builder.h"
#include "temp_dir.h"
#include "press/issue/build.h"
#include "press/cli/tool.h"
#include "reader/command_line.h"
#include "press_run.h"
#include "sample_issue.h"

namespace qel::press_test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Each wrong command line must end with the usage status, print nothing on standard output and
// write one message. Standard error must begin with "qel-press: " and the case's message. The
// message is only a prefix, so a case may stop before its "; try ..." hint, but the check at the
// end of the loop still wants "--help'" somewhere on standard error in every case.
TEST(Cli, WrongUsageExits2WithOneLine) {
  const struct {
    std::vector<std::string> args;
    // A prefix of the message, not all of it. For example "-o -x" and "--output=" both count as a
    // missing value: a word that starts with a dash is not taken as the value, and an empty "="
    // value is no value.
    std::string message;  // what follows "qel-press: "
  } cases[] = {
      {{}, "no command; try 'qel-press --help'"},
      {{"frob"}, "unknown command \"frob\"; try 'qel-press --help'"},
      {{"build"}, "SOURCE is required; try 'qel-press build --help'"},
      {{"build", "a.txt", "b.txt"}, "too many arguments: b.txt; try 'qel-press build --help'"},
      {{"build", "a.txt", "-o"}, "option --output needs a value"},
      {{"build", "a.txt", "-o", "x", "-o", "y"}, "option --output given more than once"},
      {{"build", "a.txt", "--output"}, "option --output needs a value"},
      {{"build", "a.txt", "--output="}, "option --output needs a value"},
      {{"build", "a.txt", "-o", "-x"}, "option --output needs a value"},
      {{"build", "-o", "out.qel"}, "SOURCE is required"},
      {{"preview", "a", "--keys", "Up", "--keys", "Down"}, "option --keys given more than once"},
      {{"show", "a", "1", "2", "3"}, "too many arguments: 2 3"},
      {{"--version", "extra"}, "too many arguments: extra; try 'qel-press --help'"},
      {{"build", "a.txt", "--frob"}, "unknown option --frob; try 'qel-press build --help'"},
      {{"-X"}, "unknown option -X; try 'qel-press --help'"},
      {{"check"}, "FILE is required"},
      {{"check", "a", "--keys", "Up"}, "unknown option --keys"},
      {{"list", "a", "b"}, "too many arguments: b"},
      {{"show", "a"}, "N is required"},
      {{"show", "a", "0"}, "the article number must be a whole number from 1, not \"0\""},
      {{"show", "a", "two"}, "the article number must be a whole number from 1, not \"two\""},
      {{"show", "a", "3x"}, "the article number must be a whole number from 1, not \"3x\""},
      {{"preview", "a", "--format", "pdf"}, "unknown format \"pdf\""},
      {{"preview", "a", "--keys", "Up Sideways"}, "unknown key name \"Sideways\""},
      {{"preview", "a", "-k", "Down"}, "unknown option -k; try 'qel-press preview --help'"},
      {{"build", "--", "-dash.txt", "-o", "f.QEL"}, "too many arguments: -o f.QEL; try"},
      {{"check", "--all=yes", "a"}, "option --all takes no value; try 'qel-press check --help'"},
      {{"check", "--all=true", "a"}, "option --all takes no value"},
      {{"build", "a", "--force=no"}, "option --force takes no value"},
      {{"web", "a", "--help=1"}, "option --help takes no value"},
      {{"--version=2"}, "option --version takes no value; try 'qel-press --help'"},
      {{"web", "-"}, "give -o OUT when FILE is standard input; try 'qel-press web --help'"},
      // An unknown option comes before the missing operand it stands beside.
      {{"build", "--frob"}, "unknown option --frob; try 'qel-press build --help'"},
      {{"build", "--version"}, "unknown option --version; try 'qel-press build --help'"},
      {{"-x", "check"}, "unknown option -x; try 'qel-press --help'"},
      {{"check", "--frob"}, "unknown option --frob; try 'qel-press check --help'"},
      {{"show", "a", "--frob"}, "unknown option --frob"},
  };
  // The cases are independent: none reads a file, so they need no directory. "--" makes later
  // words operands, which is why "-o f.QEL" after it is reported as surplus arguments.
  for (const auto& c : cases) {
    std::string trace;
    // Each argument is followed by one blank, so a failure names its command line. The empty case
    // gives an empty trace.
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    // Only standard error is checked for text. Standard output must stay empty even when the
    // message is a usage error.
    const Result r = Press(c.args);
    EXPECT_EQ(r.status, PressUsage);
    EXPECT_THAT(r.out, IsEmpty());
    ExpectMessages(r.err, 1);
    EXPECT_THAT(r.err, StartsWith("qel-press: " + c.message));
    EXPECT_THAT(r.err, HasSubstr("--help'"));
  }
}

// Every form of the command line, once.
TEST(Cli, EveryFormOfTheCommandLine) {
  // Working from inside the temporary directory lets the bare names in the cases, and the default
  // output NEWS0001.QEL, resolve there. That is what the ReadFile of dir.Path() / writes below
  // relies on.
  TempDir dir;
  InDirectory here(dir.Path());
  dir.Write("issue.txt", "@ A\ntext\n");
  dir.Write("-dash.txt", "@ Dash\ntext\n");
  // Every build of issue.txt must equal this in-process build byte for byte, whatever option
  // spelling chose the output name.
  const std::string built = BuildIssue("@ A\ntext\n").issue;
  // The cases run in order and share the directory: the check and preview cases read a.qel, which
  // only the second case writes. Reordering them, or dropping that case, would turn those cases
  // into failures.
  const struct {
    std::vector<std::string> args;
    std::string writes;    // the file it must write, if any
    // A prefix. The preview cases ask only for a leading blank, and the version cases only for the
    // tool's name and a space.
    std::string outStart;  // what standard output begins with
  } cases[] = {
      {{"build", "issue.txt"}, "NEWS0001.QEL", ""},
      {{"build", "issue.txt", "-o", "a.qel"}, "a.qel", ""},
      {{"build", "issue.txt", "-ob.qel"}, "b.qel", ""},
      {{"build", "issue.txt", "--output", "c.qel"}, "c.qel", ""},
      {{"build", "issue.txt", "--output=d.qel"}, "d.qel", ""},
      {{"build", "-o", "e.qel", "--", "-dash.txt"}, "e.qel", ""},
      {{"build", "--force", "issue.txt", "--output=f.qel"}, "f.qel", ""},
      {{"check", "--all", "a.qel"}, "", "a.qel: 1 article"},
      {{"check", "--", "a.qel"}, "", "a.qel: 1 article"},
      {{"preview", "a.qel", "--format=text", "--keys=Enter"}, "", " "},
      {{"preview", "a.qel", "--format", "text", "--keys", "Enter"}, "", " "},
      {{"-h"}, "", "Usage: qel-press COMMAND"},
      {{"--help"}, "", "Usage: qel-press COMMAND"},
      {{"build", "-h"}, "", "Usage: qel-press build"},
      {{"show", "a.qel", "--help"}, "", "Usage: qel-press show"},
      {{"-V"}, "", "qel-press "},
      {{"--version"}, "", "qel-press "},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    const Result r = Press(c.args);
    // Standard error is streamed on failure so a usage message explains a wrong status.
    EXPECT_EQ(r.status, PressDone) << r.err;
    EXPECT_THAT(r.out, StartsWith(c.outStart));
    // Cases that write nothing, such as help, version, check and preview, skip the file
    // comparison.
    if (!c.writes.empty()) {
      // Only the case whose last argument is -dash.txt builds the Dash source. A case like
      // "--force issue.txt --output=f.qel" ends in the option, so it is compared with the
      // issue.txt build.
      EXPECT_EQ(ReadFile(dir.Path() / c.writes), c.args.back() == "-dash.txt" ? BuildIssue("@ Dash\ntext\n").issue : built);
    }
  }
}

// Help wins wherever it stands: after an operand ("list x --help"), without a required operand
// ("show --help"), and before a value that would otherwise be a usage error ("--format pdf"). Each
// case must still succeed, with the help on standard output and nothing on standard error.
TEST(Cli, HelpForTheToolAndEachCommand) {
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"build", "--help"}, {"check", "--help"}, {"list", "x", "--help"}, {"show", "--help"},
      {"preview", "--help", "--format", "pdf"},
  };
  for (const std::vector<std::string>& args : cases) {
    // The first word alone names the case, which is either the command or "--help".
    SCOPED_TRACE(args[0]);
    const Result r = Press(args);
    EXPECT_EQ(r.status, PressDone);
    // The tool-wide help starts "Usage: qel-press COMMAND", and a command's help starts with the
    // command's name after "Usage: qel-press ".
    EXPECT_THAT(r.out, StartsWith(args[0] == "--help" ? "Usage: qel-press COMMAND" : "Usage: qel-press " + args[0]));
    EXPECT_THAT(r.err, IsEmpty());
  }
}

TEST(Cli, BuildWritesTheIssueAndWarnsOnStandardError) {
  TempDir dir;
  const std::string source = "notes\n@ Wide\n" + std::string(81, 'w') + "\n";
  dir.Write("issue.txt", source);
  const std::string output = (dir.Path() / "NEWS0001.QEL").string();
  const Result r = Press({"build", (dir.Path() / "issue.txt").string(), "-o", output});
  EXPECT_EQ(r.status, PressDone);
  EXPECT_THAT(r.out, IsEmpty());
  // Two messages: the warning, then the closing line, which says the file was written and counts
  // the warning in the singular.
  ExpectMessages(r.err, 2);
  EXPECT_THAT(r.err, HasSubstr("issue.txt:3: warning: the line is 81 columns wide"));
  EXPECT_THAT(r.err, HasSubstr("qel-press: " + output + " written, with 1 warning\n"));
  EXPECT_EQ(ReadFile(output), BuildIssue(source).issue);
  // The directory holds just the issue and its source, so the build leaves no other file beside
  // its output.
  EXPECT_THAT(FilesIn(dir.Path()), ElementsAre("NEWS0001.QEL", "issue.txt"));
}

TEST(Cli, ARefusedOrFailedBuildLeavesTheOldIssueAlone) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", "the old issue");
  dir.Write("issue.txt", "@ A\n###\n\xE2\x82\xAC\n");
  const std::string output = (dir.Path() / "NEWS0001.QEL").string();
  const Result refused = Press({"build", (dir.Path() / "issue.txt").string(), "-o", output});
  EXPECT_EQ(refused.status, PressProblems);
  // Three messages: one for each error, then the closing line counting "2 errors".
  ExpectMessages(refused.err, 3);
  EXPECT_THAT(refused.err, HasSubstr("issue.txt:2: error: a body line \"###\""));
  EXPECT_THAT(refused.err, HasSubstr("issue.txt:3:1: error: the character \xE2\x82\xAC (U+20AC)"));
  EXPECT_THAT(refused.err, HasSubstr("NEWS0001.QEL not written: the source has 2 errors\n"));

  dir.Write("good.txt", "@ A\ntext\n");
  // A named pipe, so that a target which exists but is not a regular file can be tried next to a
  // directory.
  ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
  // The source is sound here, so only the target's kind is refused: a directory and a FIFO both
  // get "not a regular file".
  for (const std::string& target : {dir.Path().string(), (dir.Path() / "pipe").string()}) {
    SCOPED_TRACE(target);
    const Result notAFile = Press({"build", (dir.Path() / "good.txt").string(), "-o", target});
    EXPECT_EQ(notAFile.status, PressProblems);
    ExpectMessages(notAFile.err, 1);
    EXPECT_THAT(notAFile.err, HasSubstr("not a regular file"));
  }
  // The pipe is still a pipe afterwards, so the refused build did not replace it with a file.
  EXPECT_TRUE(std::filesystem::is_fifo(dir.Path() / "pipe"));

  // A source that cannot be opened reports the system's reason, such as "No such file", as its one
  // message.
  const Result noSource = Press({"build", (dir.Path() / "missing.txt").string(), "-o", output});
  EXPECT_EQ(noSource.status, PressProblems);
  ExpectMessages(noSource.err, 1);
  EXPECT_THAT(noSource.err, HasSubstr("No such file"));

  // After the refusal, both wrong targets and the missing source, the old contents are still
  // there. No partial or replaced issue is left behind.
  EXPECT_EQ(ReadFile(output), "the old issue");
  // No new file appears beside the four the test made.
  EXPECT_THAT(FilesIn(dir.Path()), ElementsAre("NEWS0001.QEL", "good.txt", "issue.txt", "pipe"));
}

// What each message counts it counts apart, and what it names it names once.
TEST(Cli, MessagesCountApartAndNameOnce) {
  TempDir dir;
  InDirectory here(dir.Path());
  const std::string wide = std::string(81, 'w') + "\n";
  dir.Write("warned.txt", "@ A\n" + wide + wide);
  dir.Write("refused.txt", "@ A\n" + wide + "5 \xE2\x82\xAC\n" + std::string(32768, 'x') + "\n");
  const Result warned = Press({"build", "warned.txt"});
  EXPECT_EQ(warned.status, PressDone);
  ExpectMessages(warned.err, 3);
  // Two wide lines give two warnings and the plural "warnings" on the closing line.
  EXPECT_THAT(Lines(warned.err).back(), "qel-press: NEWS0001.QEL written, with 2 warnings");
  const Result refused = Press({"build", "refused.txt"});
  EXPECT_EQ(refused.status, PressProblems);
  // The messages come in source order, and the closing line counts errors and warnings separately:
  // "2 errors and 1 warning".
  EXPECT_THAT(Lines(refused.err),
              ElementsAre(StartsWith("qel-press: refused.txt:2: warning: the line is 81 columns wide"),
                          StartsWith("qel-press: refused.txt:3:3: error: the character \xE2\x82\xAC (U+20AC) has no form"),
                          StartsWith("qel-press: refused.txt:4: error: the line is longer than the 32767 characters the reader holds; nothing after it was read"),
                          "qel-press: NEWS0001.QEL not written: the source has 2 errors and 1 warning"));

  // Relative names work because the test runs inside the temporary directory.
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  std::filesystem::create_directory("folder");
  // Every command, given a pipe and then a directory, must fail with the problems status.
  for (const std::string name : {"pipe", "folder"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", name}, {"list", name}, {"show", name, "1"}, {"build", name},
          {"web", name}, {"preview", name}}) {
      SCOPED_TRACE(args[0] + " " + name);
      const Result r = Press(args);
      EXPECT_EQ(r.status, PressProblems);
      // Standard output and standard error are joined, since check reports on standard output and
      // the other commands on standard error.
      const std::string said = r.out + r.err;
      // check takes a directory as the reader does: for its NEWS0001.QEL.
      EXPECT_THAT(said, HasSubstr(args[0] == "check" && name == "folder" ? "no NEWS0001.QEL in it" : "not a regular file"));
      // When "name:" appears in a line, find and rfind agree only if it appears once, so no
      // message names the path twice. A line without it gives npos from both and passes.
      for (const std::string& line : Lines(said)) EXPECT_EQ(line.find(name + ":"), line.rfind(name + ":")) << line;
    }
  }
}

TEST(Cli, CheckPrintsEachFindingWithItsPlaceAndTheVerdict) {
  TempDir dir;
  dir.Write("bad.qel", Assemble({"One@1", "abc"}, {std::string(81, 'x') + "\r\n###\r\n"}));
  dir.Write("good.qel", fixtures::BuildIssue({{"One", {"text"}}}));
  const std::string bad = (dir.Path() / "bad.qel").string(), good = (dir.Path() / "good.qel").string();

  const Result failed = Press({"check", bad});
  EXPECT_EQ(failed.status, PressProblems);
  EXPECT_THAT(Lines(failed.out),
              ElementsAre(StartsWith(bad + ":2: byte 12: error: the index line is too short"),
                          StartsWith(bad + ":4: byte 19: warning: the line is 81 columns wide"),
                          bad + ": 1 error, 1 warning: the reader shows \"Data File Not Found or Damaged\""));
  EXPECT_THAT(failed.err, IsEmpty());

  const Result passed = Press({"check", good});
  EXPECT_EQ(passed.status, PressDone);
  EXPECT_THAT(Lines(passed.out), ElementsAre(good + ": 1 article, 0 warnings: the reader shows every article"));

  const Result missing = Press({"check", (dir.Path() / "none.qel").string()});
  EXPECT_EQ(missing.status, PressProblems);
  EXPECT_THAT(Lines(missing.out), ElementsAre(EndsWith("none.qel: error: No such file or directory"),
                                              EndsWith(": the reader refuses it in one line, before it shows a screen")));
}

// A source with what an editor writes: notes, letters beyond ASCII, box
// drawing, a tab, an escaped "@", empty lines at the start and the end of
// a body, trailing blanks.
const std::vector<std::pair<std::string, std::vector<std::string>>> RoundTripArticles = {
    {"Caf\xC3\xA9 Corner", {"", "Gr\xC3\xBC\xC3\x9F" "e from the \xC2\xBD-acre apiary", "\tIndented, 35\xC2\xB0"}},
    {"@home, the box", {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", "@ the start", "ends with blanks   "}},
    {"", {}},
};

// Builds a source from RoundTripArticles with editor habits mixed in. The notes use CR LF and then
// LF, and "@@ still notes" stands before any title. Every body line ends in CR LF, and each
// article is followed by an LF line and a CR LF line, which the body vectors do not list.
std::string RoundTripSource() {
  std::string source = "Notes for the editor\r\n@@ still notes\n";
  for (const auto& [title, body] : RoundTripArticles) {
    source += "@ " + title + "\n";
    // A body line starting with '@' gets a second '@' so it is not read as a title. Titles are
    // written as they are, so "@home, the box" follows "@ " unchanged.
    for (std::string line : body) source += (line.starts_with('@') ? "@" : "") + line + "\r\n";
    source += "\n\r\n";
  }
  return source;
}

// The title column of `list`: what stands between the number and the
// three right-aligned numbers.
std::vector<std::string> ListedTitles(const std::string& table) {
  // Row 0 is the header and is skipped.
  std::vector<std::string> titles;
  const std::vector<std::string> rows = Lines(table);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    // The title column starts after the 5 characters of "  1  " and ends 24 characters from the
    // right, the width of the three number columns. For "  1  Twenty-one        52     21      2"
    // (39 characters) that is the 10 characters "Twenty-one".
    std::string title = rows[i].substr(5, rows[i].size() - 5 - 24);
    // Drops the padding. An all-blank column gives npos, and npos + 1 wraps to 0, so an empty
    // title comes back as "".
    title.erase(title.find_last_not_of(' ') + 1);
    titles.push_back(title);
  }
  return titles;
}

TEST(Cli, RoundTripFromSourceToIssueAndBack) {
  TempDir dir;
  dir.Write("issue.txt", RoundTripSource());
  const std::string issue = (dir.Path() / "NEWS0001.QEL").string();
  // Later steps read the built issue, so a failed build stops the test here.
  ASSERT_EQ(Press({"build", (dir.Path() / "issue.txt").string(), "-o", issue}).status, PressDone);

  const Result check = Press({"check", issue});
  // Warnings alone still give the done status.
  EXPECT_EQ(check.status, PressDone);
  // The third article, empty under an empty title, is sound but shows nothing.
  EXPECT_THAT(Lines(check.out), ElementsAre(HasSubstr("warning: the title of article 3 is empty"),
                                            HasSubstr("warning: article 3 is empty"),
                                            HasSubstr("3 articles, 2 warnings")));

  const Result list = Press({"list", issue});
  EXPECT_EQ(list.status, PressDone);
  std::vector<std::string> titles;
  for (const auto& article : RoundTripArticles) titles.push_back(article.first);
  // The titles must match byte for byte, including the non-ASCII one and the one that starts with
  // "@".
  EXPECT_THAT(ListedTitles(list.out), ElementsAreArray(titles));

  // Articles are numbered from 1 on the command line, while k counts from 0.
  for (std::size_t k = 0; k < RoundTripArticles.size(); ++k) {
    SCOPED_TRACE("article " + std::to_string(k + 1));
    const Result show = Press({"show", issue, std::to_string(k + 1)});
    EXPECT_EQ(show.status, PressDone);
    // The leading empty line, the tab, the escaped "@" and the trailing blanks must all come back.
    // The blank lines after each body must not.
    EXPECT_EQ(Lines(show.out), RoundTripArticles[k].second);
  }
}

// A lone LF in a line is a line break on the reader's screen: show breaks
// the line there too, so that it prints each row the reader fills.
TEST(Cli, ShowBreaksALineWhereTheReaderDoes) {
  // "-" reads the issue from the text passed to Press. In the body, "alpha\nbeta\r\n" gives two
  // rows. "\nlead\r\n" gives an empty row and then "lead". "trail\n\r\n" gives "trail" and an
  // empty row. "###" ends the article and is not printed.
  const Result show =
      Press({"show", "-", "1"}, {Assemble({"One@1"}, {"alpha\nbeta\r\n\nlead\r\ntrail\n\r\nplain\r\n###\r\n"})});
  EXPECT_EQ(show.status, PressDone) << show.err;
  EXPECT_THAT(Lines(show.out), ElementsAre("alpha", "beta", "", "lead", "trail", "", "plain"));
}

TEST(Cli, ListCountsLinesAndPages) {
  TempDir dir;
  using fixtures::NumberedLines;
  // The pages column must show 2 for both 21 and 22 lines, and 1 for an empty article.
  dir.Write("NEWS0001.QEL", fixtures::BuildIssue({{"Twenty-one", NumberedLines(21)},
                                                  {"Twenty-two", NumberedLines(22)},
                                                  {"Empty", {}}}));
  const Result r = Press({"list", (dir.Path() / "NEWS0001.QEL").string()});
  EXPECT_EQ(r.status, PressDone);
  // The expected rows are exact, so the column widths and the Position numbers fixed by this
  // fixture's bytes must not change.
  EXPECT_THAT(Lines(r.out), ElementsAre(" No  Title       Position  Lines  Pages",
                                        "  1  Twenty-one        52     21      2",
                                        "  2  Twenty-two       237     22      2",
                                        "  3  Empty            431      0      1"));
}

TEST(Cli, ArticlesTheReaderCannotReadAreErrors) {
  TempDir dir;
  // The second index line places article 2 at byte 9999, past the end of this small file.
  dir.Write("NEWS0001.QEL", Assemble({"Good@1", "Far 09999"}, {"Line\r\n###\r\n"}));
  const std::string issue = (dir.Path() / "NEWS0001.QEL").string();

  const Result list = Press({"list", issue});
  EXPECT_EQ(list.status, PressProblems);
  // list still prints the whole table. The unreadable article gets "?" for its lines and pages.
  EXPECT_THAT(Lines(list.out), ElementsAre(HasSubstr("Title"), HasSubstr("Good"), EndsWith("?      ?")));
  const std::string farAway = ":2: byte 13: error: article 2 starts at byte 9999, beyond the end of the file";
  // The one error goes to standard error, with the file's line and byte of the bad index entry.
  EXPECT_EQ(list.err, "qel-press: " + issue + farAway + "\n");

  const Result show = Press({"show", issue, "2"});
  EXPECT_EQ(show.status, PressProblems);
  EXPECT_THAT(show.out, IsEmpty());
  // show of the unreadable article prints nothing and the same error as list.
  EXPECT_EQ(show.err, list.err);

  const Result beyond = Press({"show", issue, "3"});
  EXPECT_EQ(beyond.status, PressProblems);
  // Two messages: the article 2 error, since the whole index is checked, and the missing article
  // 3.
  ExpectMessages(beyond.err, 2);
  EXPECT_THAT(beyond.err, HasSubstr("has 2 articles; there is no article 3"));

  // Lines that read well before the article runs into the end of the file:
  // show prints none of them, since the reader cannot show it to its end.
  dir.Write("cut.qel", Assemble({"Cut@1"}, {"one\r\ntwo\r\n"}));
  const Result cut = Press({"show", (dir.Path() / "cut.qel").string(), "1"});
  EXPECT_EQ(cut.status, PressProblems);
  EXPECT_THAT(cut.out, IsEmpty());

  dir.Write("damaged.qel", "Title 00014\n\nLine\n###\n");
  for (const char* command : {"list", "show"}) {
    SCOPED_TRACE(command);
    // show needs the article number, and list takes none.
    const Result damaged = command == std::string("list") ? Press({command, (dir.Path() / "damaged.qel").string()})
                                                           : Press({command, (dir.Path() / "damaged.qel").string(), "1"});
    EXPECT_EQ(damaged.status, PressProblems);
    ExpectMessages(damaged.err, 1);
    EXPECT_THAT(damaged.err, HasSubstr("damaged.qel:1: byte 1: error: the line never ends"));
  }
}

TEST(Cli, PreviewPrintsTheScreenInTheFormatAsked) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", SampleIssue());
  const std::string issue = (dir.Path() / "NEWS0001.QEL").string();

  // "End Enter" are key names sent to the reader in turn. The text format then prints the 25-row
  // screen, with the end-of-file prompt on the last row.
  const Result text = Press({"preview", issue, "--format", "text", "--keys", "End Enter"});
  EXPECT_EQ(text.status, PressDone);
  const std::vector<std::string> rows = Lines(text.out);
  ASSERT_EQ(rows.size(), 25U);
  EXPECT_THAT(rows[1], StartsWith("For Sale and Wanted"));
  EXPECT_THAT(rows[24], HasSubstr("File Finished -- Hit Any Key"));

  // With no --format and the second argument's flag set, the output is still 25 rows but carries
  // ANSI colour escapes.
  const Result ansi = Press({"preview", issue}, {"", true});
  EXPECT_EQ(ansi.status, PressDone);
  EXPECT_EQ(Lines(ansi.out).size(), 25U);
  EXPECT_THAT(ansi.out, HasSubstr("\x1b[92;44m"));

  const Result html = Press({"preview", issue, "--format", "html"});
  EXPECT_EQ(html.status, PressDone);
  EXPECT_THAT(html.out, StartsWith("<!DOCTYPE html>"));

  // The first index entry gives byte 0. preview still prints the screen the reader would show, its
  // damaged-file message, but the status is problems.
  dir.Write("damaged.qel", "Zero 00000\r\n\r\nLine\r\n###\r\n");
  const Result error = Press({"preview", (dir.Path() / "damaged.qel").string(), "--keys", "Enter", "--format", "text"});
  EXPECT_EQ(error.status, PressProblems);
  EXPECT_THAT(error.out, HasSubstr("Data File Not Found or Damaged"));

  // A file that cannot be opened has no screen, so standard output stays empty and the error goes
  // to standard error.
  const Result missing = Press({"preview", (dir.Path() / "none.qel").string()});
  EXPECT_EQ(missing.status, PressProblems);
  EXPECT_THAT(missing.out, IsEmpty());
  ExpectMessages(missing.err, 1);
}

// What the reader, given the same path on its command line, prints before
// it would take the terminal, and its status; standard input and output are
// no terminal, so a path it takes ends at that check (status 2).
std::pair<int, std::string> ReaderRefusal(const std::string& path) {
  // open_memstream collects what the reader writes to err in a growing buffer. text and size are
  // only up to date after fclose, and the buffer must be freed.
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* err = ::open_memstream(&text, &size);
  // Standard output is thrown away; only the first line of err matters.
  std::FILE* out = std::fopen("/dev/null", "w");
  const int status = ReaderMain({path}, ReaderEnvironment{-1, -1, {}}, out, err);
  std::fclose(out);
  std::fclose(err);
  std::string said(text, size);
  std::free(text);
  // Only the first line is kept. With no newline, find gives npos and the whole text is kept;
  // nothing written gives "".
  return {status, said.substr(0, said.find('\n'))};
}

// check says what the reader does with the path it is given: the reader's
// own one line where the reader refuses the path before it starts, the
// error screen where the file opens but is damaged, and for a directory
// the NEWS0001.QEL in it, as the reader takes it.
TEST(Cli, CheckSaysWhatTheReaderDoesWithThePath) {
  // Each case runs the same path through the reader and through check, so check's verdict can be
  // compared with what the reader does.
  TempDir dir;
  dir.Write("damaged.qel", "no empty line ends this index\r\n");
  std::filesystem::create_directory(dir.Path() / "empty");
  std::filesystem::create_directory(dir.Path() / "issue");
  dir.Write("issue/NEWS0001.QEL", SampleIssue());
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    // Empty for paths the reader accepts.
    std::string reason;  // check's error, where the reader refuses the path
    std::string says;    // what the reader's own line says then
  } cases[] = {
      {"missing.qel", "No such file or directory", ": No such file or directory"},
      {"fifo", "not a regular file", ": not a regular file"},
      {"empty", "no NEWS0001.QEL in it", "no NEWS0001.QEL in "},
      {"damaged.qel", "", ""},
      {"issue", "", ""},
  };
  // The verdict check must give whenever the reader rejects the path with its one line.
  const std::string refused = "1 error, 0 warnings: the reader refuses it in one line, before it shows a screen";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.Path() / c.name).string();
    const auto [status, line] = ReaderRefusal(path);
    const Result r = Press({"check", path});
    const std::vector<std::string> lines = Lines(r.out);
    // The reader refuses with status 1 and one "qel-reader: " line. check must then print exactly
    // its error and this verdict.
    if (!c.reason.empty()) {
      EXPECT_EQ(status, 1);
      EXPECT_THAT(line, AllOf(StartsWith("qel-reader: "), HasSubstr(c.says)));
      EXPECT_EQ(r.status, PressProblems);
      EXPECT_THAT(lines, ElementsAre(path + ": error: " + c.reason, path + ": " + refused));
    } else {
      // A path the reader takes gets as far as the terminal check and status 2. check must then
      // not say the reader refuses it.
      EXPECT_EQ(status, 2) << "the reader takes the path and looks for a terminal: " << line;
      ASSERT_FALSE(lines.empty());
      EXPECT_THAT(lines.back(), Not(HasSubstr("refuses")));
    }
  }
  // A file that opens but is damaged gets the verdict of the reader's error screen.
  EXPECT_EQ(Lines(Press({"check", (dir.Path() / "damaged.qel").string()}).out).back(),
            (dir.Path() / "damaged.qel").string() +
                ": 1 error, 0 warnings: the reader shows \"Data File Not Found or Damaged\"");
  // For a directory, check reports on the NEWS0001.QEL inside it and names that file, not the
  // directory.
  EXPECT_EQ(Press({"check", (dir.Path() / "issue").string()}).out,
            (dir.Path() / "issue" / "NEWS0001.QEL").string() + ": 8 articles, 0 warnings: the reader shows every article\n");
}

TEST(Cli, AnOutputThatCannotBeWrittenIsAnError) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", SampleIssue());
  std::istringstream in;
  std::ostringstream out, err;
  // With badbit set, every write to standard output fails.
  out.setstate(std::ios::badbit);
  PressIo io{in, out, err, false, false, std::nullopt};
  // RunPress is called directly with these streams. A list whose output cannot be written gives
  // the problems status and a single message on standard error.
  EXPECT_EQ(RunPress({"list", (dir.Path() / "NEWS0001.QEL").string()}, io), PressProblems);
  EXPECT_EQ(err.str(), "qel-press: cannot write the output\n");
}

}  // namespace
}  // namespace qel::press_test
