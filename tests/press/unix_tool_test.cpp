// qel-press among other Unix tools: it never writes over the editor's
// source, keeps what it replaces as it was, reads "-" and writes to a pipe,
// colours only a terminal, never lets a file name drive the terminal, and
// does not drown the editor in one finding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "issue_builder.h"
#include "press/issue/build.h"
#include "press_run.h"
#include "sample_issue.h"
#include "temp_dir.h"

namespace qel::press_test {
namespace {

namespace fs = std::filesystem;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// A source of one article, titled A, with one line of text, used as build's input throughout.
const std::string Source = "@ A\ntext\n";

// Keeps the permission bits together with the setuid, setgid and sticky bits, leaving out the file
// type. A failed stat is reported and gives 0, since the struct starts zeroed.
mode_t ModeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// build and web alike, for every name the source goes by: the same
// message, the same status, and nothing written.
TEST(SafeBuild, NeitherBuildNorWebWritesOverItsOwnSource) {
  TempDir dir;
  // The relative names below are read and written inside dir.
  InDirectory here(dir.Path());
  const std::string issue = BuildIssue(Source).issue;
  dir.Write("issue.txt", Source);
  dir.Write("issue.html", issue);
  // A hard link and two symbolic links give each source a second name, and every case names the
  // source one way and the output another.
  ASSERT_EQ(::link("issue.txt", "hard.txt"), 0);
  fs::create_symlink("issue.txt", "soft.txt");
  fs::create_symlink("issue.html", "soft.html");
  // This listing is taken before any run, so a leftover temporary file, or a link replaced by a
  // plain file, shows up as a difference.
  const std::vector<std::string> before = FilesIn(dir.Path());
  const struct {
    std::vector<std::string> args;
    Stdio stdio;
    std::string message;
  } cases[] = {
      {{"build", "issue.txt", "-o", "issue.txt"}, {}, "issue.txt is the source itself (issue.txt)"},
      {{"build", "issue.txt", "-o", "./issue.txt"}, {}, "./issue.txt is the source itself (issue.txt)"},
      {{"build", "issue.txt", "-o", (dir.Path() / "hard.txt").string()}, {}, "hard.txt is the source itself"},
      {{"build", "soft.txt", "-o", "issue.txt"}, {}, "issue.txt is the source itself (soft.txt)"},
      {{"build", "issue.txt", "-o", "soft.txt"}, {}, "soft.txt is the source itself (issue.txt)"},
      {{"build", "-", "-o", "issue.txt"}, {Source, false, false, IdentityOf("issue.txt")},
       "issue.txt is the source itself (standard input): nothing written; give -o another file"},
      {{"web", "issue.html", "-o", "issue.html"}, {}, "issue.html is the source itself (issue.html)"},
      {{"web", "issue.html", "-o", "soft.html"}, {}, "soft.html is the source itself (issue.html)"},
      {{"web", "soft.html", "-o", "./issue.html"}, {}, "./issue.html is the source itself (soft.html)"},
      {{"web", "-", "-o", "issue.html"}, {issue, false, false, IdentityOf("issue.html")},
       "issue.html is the source itself (standard input): nothing written; give -o another file"},
      // With no -o, the page's name is the issue's own.
      {{"web", "issue.html"}, {}, "issue.html is the source itself (issue.html): nothing written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // Every case must fail with exactly one message. That message names the output as it was
    // given, with the source in parentheses, never wrapped twice. Both files stay unchanged and
    // both links stay links.
    const Result r = Press(c.args, c.stdio);
    EXPECT_EQ(r.status, PressProblems);
    ExpectMessages(r.err, 1);
    EXPECT_THAT(r.err, HasSubstr(c.message));
    EXPECT_THAT(r.err, Not(HasSubstr("((")));
    EXPECT_EQ(ReadFile("issue.txt"), Source);
    EXPECT_EQ(ReadFile("issue.html"), issue);
    EXPECT_TRUE(fs::is_symlink("soft.txt"));
    EXPECT_TRUE(fs::is_symlink("soft.html"));
    EXPECT_EQ(FilesIn(dir.Path()), before);
  }
}

// The old data file's mode of 0640 must outlive its replacement. Only root can give a file another
// owner, so the owner check runs only as root.
TEST(SafeBuild, AReplacedFileKeepsItsModeAndOwner) {
  TempDir dir;
  InDirectory here(dir.Path());
  dir.Write("issue.txt", Source);
  dir.Write("NEWS0001.QEL", "old");
  ASSERT_EQ(::chmod("NEWS0001.QEL", 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("NEWS0001.QEL", 1234, 4321), 0);
  }
  const Result r = Press({"build", "issue.txt"});
  EXPECT_EQ(r.status, PressDone) << r.err;
  EXPECT_EQ(ReadFile("NEWS0001.QEL"), BuildIssue(Source).issue);
  EXPECT_EQ(ModeOf("NEWS0001.QEL"), 0640U);
  if (root) {
    struct stat status {};
    ASSERT_EQ(::stat("NEWS0001.QEL", &status), 0);
    EXPECT_EQ(status.st_uid, 1234U);
    EXPECT_EQ(status.st_gid, 4321U);
  }
  // A new file gets the mode the umask gives.
  const mode_t mask = ::umask(022);
  // With umask 022 the new file comes out 0644, the umask taken from 0666 (0666 & ~022 = 0644).
  EXPECT_EQ(Press({"build", "issue.txt", "-o", "new.qel"}).status, PressDone);
  ::umask(mask);
  EXPECT_EQ(ModeOf("new.qel"), 0644U);
}

// Building through a symbolic link writes the file it points to and leaves the link in place. A
// dangling link gets its target created.
TEST(SafeBuild, FollowsASymbolicLinkToTheIssue) {
  TempDir dir;
  InDirectory here(dir.Path());
  dir.Write("issue.txt", Source);
  fs::create_directory("www");
  dir.Write("www/NEWS0001.QEL", "old");
  ASSERT_EQ(::chmod("www/NEWS0001.QEL", 0604), 0);
  fs::create_symlink("www/NEWS0001.QEL", "NEWS0001.QEL");
  fs::create_symlink("www/missing.qel", "dangling.qel");
  // A relative link in a folder leads from that folder.
  fs::create_directory("site");
  dir.Write("www/other.qel", "old");
  // This link is relative to site, so "../www/other.qel" reaches www/other.qel, not a name
  // resolved from the working folder.
  fs::create_symlink("../www/other.qel", "site/other.qel");
  EXPECT_EQ(Press({"build", "issue.txt"}).status, PressDone);
  EXPECT_EQ(Press({"build", "issue.txt", "-o", "dangling.qel"}).status, PressDone);
  EXPECT_EQ(Press({"build", "issue.txt", "-o", "site/other.qel"}).status, PressDone);
  EXPECT_TRUE(fs::is_symlink("NEWS0001.QEL"));
  EXPECT_TRUE(fs::is_symlink("dangling.qel"));
  EXPECT_TRUE(fs::is_symlink("site/other.qel"));
  EXPECT_EQ(ReadFile("www/NEWS0001.QEL"), BuildIssue(Source).issue);
  EXPECT_EQ(ReadFile("www/missing.qel"), BuildIssue(Source).issue);
  EXPECT_EQ(ReadFile("www/other.qel"), BuildIssue(Source).issue);
  // The target keeps its 0604 mode, and www holds no temporary file afterwards.
  EXPECT_EQ(ModeOf("www/NEWS0001.QEL"), 0604U);
  EXPECT_THAT(FilesIn("www"), ElementsAre("NEWS0001.QEL", "missing.qel", "other.qel"));
  EXPECT_THAT(FilesIn("site"), ElementsAre("other.qel"));
}

// A 0444 data file is refused with one message and left as it was. With --force it is replaced but
// keeps 0444, and only the two files remain.
TEST(SafeBuild, AReadOnlyIssueNeedsForce) {
  TempDir dir;
  InDirectory here(dir.Path());
  dir.Write("issue.txt", Source);
  dir.Write("NEWS0001.QEL", "old");
  ASSERT_EQ(::chmod("NEWS0001.QEL", 0444), 0);
  const Result refused = Press({"build", "issue.txt"});
  EXPECT_EQ(refused.status, PressProblems);
  ExpectMessages(refused.err, 1);
  EXPECT_THAT(refused.err, HasSubstr("NEWS0001.QEL: the file is read-only; --force replaces it all the same"));
  EXPECT_EQ(ReadFile("NEWS0001.QEL"), "old");

  const Result forced = Press({"build", "--force", "issue.txt"});
  EXPECT_EQ(forced.status, PressDone) << forced.err;
  EXPECT_EQ(ReadFile("NEWS0001.QEL"), BuildIssue(Source).issue);
  EXPECT_EQ(ModeOf("NEWS0001.QEL"), 0444U);
  EXPECT_THAT(FilesIn(dir.Path()), ElementsAre("NEWS0001.QEL", "issue.txt"));
}

// The folder named in -o does not exist. The single message names the output and its folder, and
// never a temporary name built from "NEWS0001.QEL.".
TEST(SafeBuild, ErrorsNameTheFileNotTheTemporaryOne) {
  TempDir dir;
  dir.Write("issue.txt", Source);
  const std::string output = (dir.Path() / "no such folder" / "NEWS0001.QEL").string();
  const Result r = Press({"build", (dir.Path() / "issue.txt").string(), "-o", output});
  EXPECT_EQ(r.status, PressProblems);
  ExpectMessages(r.err, 1);
  EXPECT_THAT(r.err, StartsWith("qel-press: " + output + ": cannot create a file in " +
                                (dir.Path() / "no such folder").string() + ": No such file or directory"));
  EXPECT_THAT(r.err, Not(HasSubstr("NEWS0001.QEL.")));
}

// "-" as the source reads standard input, and "-" after -o writes standard output, for build and
// for each reading command.
TEST(StandardStreams, DashIsStandardInputAndOutput) {
  TempDir dir;
  InDirectory here(dir.Path());
  const std::string issue = BuildIssue(Source).issue;

  EXPECT_EQ(Press({"build", "-", "-o", "NEWS0001.QEL"}, {Source}).status, PressDone);
  EXPECT_EQ(ReadFile("NEWS0001.QEL"), issue);

  dir.Write("issue.txt", Source);
  const Result piped = Press({"build", "issue.txt", "-o", "-"});
  EXPECT_EQ(piped.status, PressDone);
  EXPECT_EQ(piped.out, issue);
  EXPECT_THAT(piped.err, IsEmpty());
  EXPECT_EQ(Press({"build", "-", "-o", "-"}, {Source}).out, issue);

  const Result check = Press({"check", "-"}, {issue});
  EXPECT_EQ(check.status, PressDone);
  EXPECT_EQ(check.out, "(standard input): 1 article, 0 warnings: the reader shows every article\n");
  const Result list = Press({"list", "-"}, {issue});
  EXPECT_EQ(list.status, PressDone);
  // list prints a heading and then one row per article.
  EXPECT_THAT(Lines(list.out), ElementsAre(StartsWith(" No  Title"), StartsWith("  1  A")));
  const Result show = Press({"show", "-", "1"}, {issue});
  EXPECT_EQ(show.status, PressDone);
  EXPECT_EQ(show.out, "text\n");
  const Result preview = Press({"preview", "-", "--keys", "Enter"}, {issue});
  EXPECT_EQ(preview.status, PressDone);
  // Only the first five bytes of the article's screen line are compared: the text, then the first
  // byte of a multi-byte UTF-8 glyph.
  EXPECT_EQ(Lines(preview.out).at(1).substr(0, 5), "text\xE2");
}

// The second Stdio field says whether standard output is a terminal. On a terminal both commands
// fail with one message and write nothing, while into a pipe they succeed.
TEST(StandardStreams, NeitherTheDataFileNorThePageIsWrittenToATerminal) {
  TempDir dir;
  dir.Write("issue.txt", Source);
  dir.Write("issue.qel", BuildIssue(Source).issue);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"build", "issue.txt", "-o", "-"},
                                               std::vector<std::string>{"web", "issue.qel", "-o", "-"}}) {
    SCOPED_TRACE(args[0]);
    InDirectory here(dir.Path());
    const Result r = Press(args, {"", true});
    EXPECT_EQ(r.status, PressProblems);
    EXPECT_THAT(r.out, IsEmpty());
    ExpectMessages(r.err, 1);
    EXPECT_THAT(r.err, HasSubstr("standard output is a terminal"));
    EXPECT_EQ(Press(args, {"", false}).status, PressDone) << "into a pipe";
  }
}

// True when the text holds any escape sequence introducer, ESC followed by "[".
bool Coloured(const std::string& text) { return text.find("\x1b[") != std::string::npos; }

// By default colour follows the terminal unless NO_COLOR is set. "--format ansi" colours even into
// a pipe or under NO_COLOR, and "--format text" never colours. Every form prints 25 lines.
TEST(StandardStreams, PreviewIsColouredOnlyOnATerminal) {
  TempDir dir("NEWS0001.QEL", SampleIssue());
  const std::string file = (dir.Path() / "NEWS0001.QEL").string();
  const struct {
    const char* name;
    std::vector<std::string> args;
    Stdio stdio;
    bool coloured;
  } cases[] = {
      {"a terminal", {"preview", file}, {"", true, false}, true},
      {"a pipe", {"preview", file}, {"", false, false}, false},
      {"a terminal and NO_COLOR", {"preview", file}, {"", true, true}, false},
      {"ansi asked for, into a pipe", {"preview", file, "--format", "ansi"}, {"", false, false}, true},
      {"ansi asked for, with NO_COLOR", {"preview", file, "--format", "ansi"}, {"", true, true}, true},
      {"text asked for, on a terminal", {"preview", file, "--format", "text"}, {"", true, false}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Press(c.args, c.stdio);
    EXPECT_EQ(r.status, PressDone) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 25U);
    EXPECT_EQ(Coloured(r.out), c.coloured);
  }
}

// Bytes a terminal would act on, in a file name or a key: shown escaped,
// and every message stays one line.
TEST(Messages, ControlBytesAreShownEscaped) {
  TempDir dir;
  // The file name holds ESC, BEL and a newline, and messages show them as "\e", "\x07" and "\x0a".
  const std::string hostile = (dir.Path() / "\x1b[31mred\x07\nnext").string();
  const std::string shown = (dir.Path() / "\\e[31mred\\x07\\x0anext").string();
  // check writes its findings to standard output: one line for the missing file and a count line.
  const Result check = Press({"check", hostile});
  EXPECT_EQ(check.status, PressProblems);
  EXPECT_THAT(Lines(check.out), ElementsAre(StartsWith(shown + ": error: No such file or directory"),
                                            StartsWith(shown + ": 1 error")));
  const Result list = Press({"list", hostile});
  EXPECT_EQ(list.status, PressProblems);
  ExpectMessages(list.err, 1);
  EXPECT_THAT(list.err, HasSubstr(shown));
  const Result build = Press({"build", hostile});
  ExpectMessages(build.err, 1);
  EXPECT_THAT(build.err, HasSubstr(shown));
  // A key name holding a terminal title sequence is refused as a usage error.
  const Result keys = Press({"preview", hostile, "--keys", "Up \x1b]0;title\x07"});
  EXPECT_EQ(keys.status, PressUsage);
  ExpectMessages(keys.err, 1);
  EXPECT_THAT(keys.err, HasSubstr("\\e]0;title\\x07"));
  const Result option = Press({"build", "a", "--\x1b[2J"});
  EXPECT_EQ(option.status, PressUsage);
  ExpectMessages(option.err, 1);
  EXPECT_THAT(option.err, HasSubstr("--\\e[2J"));
  // No raw ESC or BEL reaches any stream of any of these runs.
  for (const Result* r : {&check, &list, &build, &keys, &option}) {
    EXPECT_THAT(r->out + r->err, AllOf(Not(HasSubstr("\x1b")), Not(HasSubstr("\x07"))));
  }
}

TEST(Messages, AFloodOfOneKindIsCutShort) {
  TempDir dir;
  InDirectory here(dir.Path());
  std::string euros = "@ Prices\n";
  for (int i = 0; i < 5000; ++i) euros += "5 \xE2\x82\xAC\n";
  dir.Write("issue.txt", euros + "@ " + std::string(73, 'T') + "\ntext\n");
  const Result cut = Press({"build", "issue.txt"});
  EXPECT_EQ(cut.status, PressProblems);
  const std::vector<std::string> lines = Lines(cut.err);
  ASSERT_EQ(lines.size(), 23U) << cut.err;
  EXPECT_THAT(lines[19], HasSubstr("issue.txt:21:3: error: the character \xE2\x82\xAC (U+20AC)"));
  EXPECT_EQ(lines[20], "qel-press: issue.txt: ... and 4,980 more characters with no form in code page 437");
  EXPECT_THAT(lines[21], HasSubstr("issue.txt:5002: error: the title is 73 characters long"));
  EXPECT_EQ(lines[22], "qel-press: NEWS0001.QEL not written: the source has 5,001 errors");
  const Result all = Press({"build", "--all", "issue.txt"});
  // --all prints every one of the 5000 errors, plus the title error and the total, for 5002 lines.
  EXPECT_EQ(Lines(all.err).size(), 5002U);

  // 30 lines of 81 characters give 30 warnings. 20 are printed, then "10 more" and the summary,
  // for 22 lines; --all prints 30 plus the summary, for 31.
  std::vector<std::string> wide(30, std::string(81, 'w'));
  dir.Write("NEWS0001.QEL", fixtures::BuildIssue({{"Wide", wide}}));
  const Result check = Press({"check", "NEWS0001.QEL"});
  EXPECT_EQ(check.status, PressDone);
  const std::vector<std::string> found = Lines(check.out);
  ASSERT_EQ(found.size(), 22U) << check.out;
  EXPECT_EQ(found[20], "NEWS0001.QEL: ... and 10 more lines wider than the screen");
  EXPECT_EQ(found[21], "NEWS0001.QEL: 1 article, 30 warnings: the reader shows every article");
  EXPECT_EQ(Lines(Press({"check", "NEWS0001.QEL", "--all"}).out).size(), 31U);

  // check's floods of two kinds at once, and a few of a third: each cut
  // short under its own name, counted whole. list and show print none.
  std::vector<std::string> floods = {"ab\rcd", "ef\rgh", "ij\rkl"};
  // 25 wide lines and 25 lines ending in BEL join 3 lines holding a bare CR. --all prints all 53
  // warnings and a summary. The cut output keeps the 3, then 20 of each flood kind, adds one count
  // line per kind (25 - 20 = 5 more each), and ends with the same summary.
  for (int i = 0; i < 25; ++i) {
    floods.push_back(std::string(81, 'w'));
    floods.push_back("ring\a");
  }
  dir.Write("floods.qel", fixtures::BuildIssue({{"Floods", floods}}));
  const Result twoKinds = Press({"check", "floods.qel"});
  EXPECT_EQ(twoKinds.status, PressDone);
  const std::vector<std::string> cutShort = Lines(twoKinds.out);
  const std::vector<std::string> every = Lines(Press({"check", "floods.qel", "--all"}).out);
  ASSERT_EQ(every.size(), 3U + 50 + 1);
  ASSERT_EQ(cutShort.size(), 3U + 40 + 2 + 1) << twoKinds.out;
  EXPECT_EQ(cutShort[3 + 40], "floods.qel: ... and 5 more lines wider than the screen");
  EXPECT_EQ(cutShort[3 + 41], "floods.qel: ... and 5 more codes that act instead of showing a glyph");
  EXPECT_EQ(cutShort.back(), "floods.qel: 1 article, 53 warnings: the reader shows every article");
  EXPECT_EQ(every.back(), cutShort.back());
  // Cutting only drops later findings, so the first 43 lines match --all.
  EXPECT_EQ(std::vector<std::string>(cutShort.begin(), cutShort.begin() + 43),
            std::vector<std::string>(every.begin(), every.begin() + 43));
  // list and show print no warnings at all.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "floods.qel"}, std::vector<std::string>{"show", "floods.qel", "1"}}) {
    const Result quiet = Press(args);
    EXPECT_EQ(quiet.status, PressDone);
    EXPECT_THAT(quiet.err, IsEmpty());
  }

  // Floods of two kinds: each cut short under its own name.
  std::string mixed = "@ Mixed\n";
  // build cuts the wide lines and the characters outside code page 437 separately: 20 of each with
  // a count line each, and a final line, for 43.
  for (int i = 0; i < 25; ++i) mixed += std::string(81, 'w') + "\n\xE2\x82\xAC\n";
  dir.Write("mixed.txt", mixed);
  const std::vector<std::string> both = Lines(Press({"build", "mixed.txt"}).err);
  EXPECT_THAT(both, Contains("qel-press: mixed.txt: ... and 5 more characters with no form in code page 437"));
  EXPECT_THAT(both, Contains("qel-press: mixed.txt: ... and 5 more lines wider than the screen"));
  EXPECT_EQ(both.size(), 20U + 1 + 20 + 1 + 1);
}

}  // namespace
}  // namespace qel::press_test
