// The reader's command line read into what it asks for, and names made
// safe to show in a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/shown_name.h"
#include "reader/command_line.h"

namespace qel {
namespace {

using Action = ReaderCommand::Action;

TEST(ReaderCommandLine, ReadsEveryForm) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    std::string issue;  // for Read; empty: none given
    std::string problem;
  };
  const Case cases[] = {
      {{}, Action::Read, "", ""},
      {{"spring.qel"}, Action::Read, "spring.qel", ""},
      {{"-"}, Action::Read, "-", ""},
      {{"--", "-x"}, Action::Read, "-x", ""},
      {{"--", "--help"}, Action::Read, "--help", ""},
      {{"--", "a", "b"}, Action::Usage, "", "extra operand 'b': one ISSUE at a time"},
      {{"-h"}, Action::Help, "", ""},
      {{"--help"}, Action::Help, "", ""},
      {{"--h"}, Action::Help, "", ""},
      {{"-V"}, Action::Version, "", ""},
      {{"--version"}, Action::Version, "", ""},
      {{"--ver"}, Action::Version, "", ""},
      // The first of them wins; options after an operand still count, and
      // neither takes an operand.
      {{"-hV"}, Action::Help, "", ""},
      {{"-Vh"}, Action::Version, "", ""},
      {{"a", "b", "--help"}, Action::Usage, "", "extra operand 'a': --help takes no ISSUE"},
      {{"a", "--version", "b"}, Action::Usage, "", "extra operand 'a': --version takes no ISSUE"},
      {{"--version", "extra"}, Action::Usage, "", "extra operand 'extra': --version takes no ISSUE"},
      {{"-h", "--", "x"}, Action::Usage, "", "extra operand 'x': --help takes no ISSUE"},
      // An unknown option is wrong usage wherever it stands.
      {{"-x"}, Action::Usage, "", "unknown option '-x'"},
      {{"-xh"}, Action::Usage, "", "unknown option '-x'"},
      {{"-hx"}, Action::Usage, "", "unknown option '-x'"},
      {{"--version", "--frob"}, Action::Usage, "", "unknown option '--frob'"},
      {{"-V", "--help=1"}, Action::Usage, "", "option '--help' takes no value"},
      {{"--frob=1"}, Action::Usage, "", "unknown option '--frob'"},
      {{"--help=all"}, Action::Usage, "", "option '--help' takes no value"},
      {{"--vers=2"}, Action::Usage, "", "option '--version' takes no value"},
      {{"-\x1b"}, Action::Usage, "", "unknown option '-\\e'"},
      {{"--\x1b[2J"}, Action::Usage, "", "unknown option '--\\e[2J'"},
      {{"a", "b"}, Action::Usage, "", "extra operand 'b': one ISSUE at a time"},
      {{"a", "b\x07", "c"}, Action::Usage, "", "extra operand 'b\\x07': one ISSUE at a time"},
  };
  for (const Case& c : cases) {
    std::string shown;
    // Each argument goes through ShownName before it joins the trace, so a case holding ESC or BEL
    // never writes those bytes raw into the test log; each argument is followed by a space.
    for (const std::string& a : c.args) shown += ShownName(a) + " ";
    SCOPED_TRACE(shown);
    const ReaderCommand command = ParseReaderCommand(c.args);
    EXPECT_EQ(command.action, c.action);
    // value_or("") alone cannot tell a missing issue from an empty one; the next check ties
    // presence to a non-empty expectation, so a case's "" always means no issue was given.
    EXPECT_EQ(command.issue.value_or(""), c.issue);
    EXPECT_EQ(command.issue.has_value(), !c.issue.empty());
    EXPECT_EQ(command.problem, c.problem);
  }
}

// Help and the version printed where nothing can be written (a full disk,
// a closed pipe) are a failure, as in qel-press.
TEST(ReaderCommandLine, OutputThatCannotBeWrittenIsAFailure) {
  // "--help" and "-V" cover both options, one in its long form and one in its short form.
  for (const std::string option : {"--help", "-V"}) {
    SCOPED_TRACE(option);
    // On Linux, /dev/full opens normally, but every write to it fails with ENOSPC, so whatever the
    // reader prints to this stream cannot be written.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // The temporary file stands in for standard error, and it is rewound before reading so the
    // whole message can be compared.
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    const int status = ReaderMain({option}, ReaderEnvironment{-1, -1, {}}, full, err);
    std::fclose(full);
    std::rewind(err);
    // Zero-filled and read at most one byte short of its size; the count n, not a terminating NUL,
    // gives the message's length.
    char said[200] = {};
    const std::size_t n = std::fread(said, 1, sizeof said - 1, err);
    std::fclose(err);
    // Status 1 and exactly one line on standard error: the output failure is reported once, in
    // place of the help or version text.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::string(said, n), "qel-reader: cannot write the output\n");
  }
}

TEST(ShownName, EscapesWhatWouldActOnTheTerminal) {
  // Each pair is a name and its expected shown form. Printable valid UTF-8 up to U+10FFFF stays as
  // it is, and so do blanks, backslashes and a no-break space. Control bytes become escapes: ESC
  // becomes \e, and other C0 bytes, DEL and UTF-8-encoded C1 codes become \xNN per byte. Every
  // byte of invalid UTF-8 also becomes \xNN: a lone 0x9b, Latin-1, overlong forms, surrogates,
  // code points past U+10FFFF and cut sequences. An empty name is shown as ''.
  const std::pair<std::string, std::string> cases[] = {
      {"spring-1991.qel", "spring-1991.qel"},
      {"", "''"},
      {"with blank/and\\backslash", "with blank/and\\backslash"},
      {"Crème brûlée", "Crème brûlée"},
      {"蜂蜜 🐝", "蜂蜜 🐝"},
      {"\x1b]0;owned\x07", "\\e]0;owned\\x07"},
      {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "31m \xc2\x85", "c1 \\xc2\\x9b31m \\xc2\\x85"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      {"raw \x9b" "31m", "raw \\x9b31m"},
      {"latin1 \xe9t\xe9", "latin1 \\xe9t\\xe9"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xf4\\x90\\x80\\x80"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(ShownName(name), shown);
    // Beyond the exact text, no shown form may hold ESC, LF, CR, BEL or a raw 0x9b byte, which are
    // the bytes that would act on a terminal.
    EXPECT_EQ(ShownName(name).find_first_of(std::string("\x1b\n\r\x07\x9b", 5)), std::string::npos);
  }
}

}  // namespace
}  // namespace qel
