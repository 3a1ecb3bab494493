// The built qel-press as a shell runs it: on a terminal, into a pipe, with
// standard input redirected from a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "pty_session.h"
#include "sample_issue.h"
#include "temp_dir.h"

namespace qel::press_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The built program's path, supplied to the test's build as QEL_PRESS_PATH.
const std::string Press = QEL_PRESS_PATH;

// The exit status of a shell command, or -1 when it did not exit normally, together with
// everything it wrote to standard output.
struct Ended {
  int status;
  std::string out;
};

// `command` run by sh, its standard output read through a pipe.
Ended Shell(const std::string& command) {
  // popen runs the command through sh. The loop reads until end of file, and pclose then waits for
  // the shell and gives its wait status.
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Runs the program with `arguments` on a pseudo-terminal in `dir`, adding `env` to its
// environment. It waits for the exit before settling, then gives the terminal's output in `shown`,
// standard error in `errors`, and returns the exit status.
int RunOnTerminal(const TempDir& dir, const std::vector<std::string>& arguments, const std::vector<std::string>& env,
                  std::string& shown, std::string& errors) {
  PtySession::Options options;
  options.program = Press;
  options.arguments = arguments;
  options.env.insert(options.env.end(), env.begin(), env.end());
  PtySession session(dir, options);
  const int status = session.WaitExit();
  session.Settle();
  shown = session.output();
  errors = session.errors();
  return status;
}

TEST(PressProcess, TheDataFileIsNeverWrittenToATerminal) {
  TempDir dir("issue.txt", "@ A\ntext\n");
  std::string shown, errors;
  // With "-o -" on a terminal, the program exits 1 and none of the data file's bytes appear.
  EXPECT_EQ(RunOnTerminal(dir, {"build", "issue.txt", "-o", "-"}, {}, shown, errors), 1);
  EXPECT_THAT(shown, Not(HasSubstr("A 00012")));
  EXPECT_THAT(errors, HasSubstr("standard output is a terminal"));
  // Nor the web page.
  dir.Write("issue.qel", SampleIssue());
  EXPECT_EQ(RunOnTerminal(dir, {"web", "issue.qel", "-o", "-"}, {}, shown, errors), 1);
  EXPECT_THAT(shown, Not(HasSubstr("<html")));
  EXPECT_THAT(errors, HasSubstr("standard output is a terminal"));
  // Piped through od -c, the same command succeeds, and the bytes show up with each line ending in
  // CR LF.
  const Ended piped = Shell("cd " + dir.Path().string() + " && " + Press + " build issue.txt -o - | od -c");
  EXPECT_EQ(piped.status, 0);
  EXPECT_THAT(piped.out, HasSubstr("A       0   0   0   1   2  \\r  \\n"));
}

TEST(PressProcess, PreviewIsColouredOnATerminalUnlessNoColor) {
  TempDir dir("NEWS0001.QEL", SampleIssue());
  std::string shown, errors;
  EXPECT_EQ(RunOnTerminal(dir, {"preview", "NEWS0001.QEL"}, {}, shown, errors), 0) << errors;
  // The default preview on a terminal carries colour escapes.
  EXPECT_THAT(shown, HasSubstr("\x1b[92;44m"));
  EXPECT_EQ(RunOnTerminal(dir, {"preview", "NEWS0001.QEL"}, {"NO_COLOR=1"}, shown, errors), 0) << errors;
  EXPECT_THAT(shown, HasSubstr("Welcome to Issue One"));
  EXPECT_THAT(shown, Not(HasSubstr("\x1b[")));
  // An empty NO_COLOR counts as unset, so colour comes back.
  EXPECT_EQ(RunOnTerminal(dir, {"preview", "NEWS0001.QEL"}, {"NO_COLOR="}, shown, errors), 0) << errors;
  EXPECT_THAT(shown, HasSubstr("\x1b[92;44m"));
  // Piped through cat, standard output is no terminal, so the same text comes without escapes.
  const Ended piped = Shell("cd " + dir.Path().string() + " && " + Press + " preview NEWS0001.QEL | cat");
  EXPECT_EQ(piped.status, 0);
  EXPECT_THAT(piped.out, HasSubstr("Welcome to Issue One"));
  EXPECT_THAT(piped.out, Not(HasSubstr("\x1b[")));
}

TEST(PressProcess, StandardInputRedirectedFromTheSourceIsTheSource) {
  TempDir dir("issue.txt", "@ A\ntext\n");
  const std::string cd = "cd " + dir.Path().string() + " && ";
  // Standard input is redirected from the very file named by -o. The run must fail with status 1
  // and leave that file as it was.
  EXPECT_EQ(Shell(cd + Press + " build - -o issue.txt < issue.txt 2>/dev/null").status, 1);
  EXPECT_EQ(ReadFile(dir.Path() / "issue.txt"), "@ A\ntext\n");
  // cat makes standard input a pipe. build writes the data file to the next pipe, and check reads
  // it from there.
  const Ended checked = Shell(cd + "cat issue.txt | " + Press + " build - -o - | " + Press + " check -");
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, "(standard input): 1 article, 0 warnings: the reader shows every article\n");
}

}  // namespace
}  // namespace qel::press_test
