// Replacing a file all or nothing: an interrupted run leaves the old file
// and no temporary one, whichever way the new content waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "press/cli/files.h"
#include "press_run.h"
#include "sample_issue.h"
#include "temp_dir.h"

namespace qel::press_test {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;

const std::string Old = "the old issue";

// Whether the file system under `dir` makes files with no name.
bool UnnamedFilesIn(const TempDir& dir) {
  const int fd = ::open(dir.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

const char* StagingName(Staging staging) { return staging == Staging::Unnamed ? "unnamed" : "named"; }

// In a child process: replaces NEWS0001.QEL in `dir`, sending itself
// `signal` half way through the new content. Returns the child's wait
// status.
int InterruptedReplace(const TempDir& dir, Staging staging, int signal, bool ignored) {
  const std::string path = (dir.Path() / "NEWS0001.QEL").string();
  const pid_t child = ::fork();
  if (child == 0) {
    if (ignored) std::signal(signal, SIG_IGN);
    try {
      ReplaceFile(
          path,
          [signal](ContentSink& sink) {
            sink.Put(std::string(1 << 20, 'a'));
            ::kill(::getpid(), signal);
            sink.Put("the rest");
          },
          false, staging);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return status;
}

TEST(ReplaceFile, AnInterruptedRunLeavesTheOldFileAndNoTemporary) {
  const struct {
    int signal;
    Staging staging;
  } cases[] = {
      {SIGINT, Staging::Unnamed}, {SIGTERM, Staging::Unnamed}, {SIGHUP, Staging::Unnamed},
      {SIGKILL, Staging::Unnamed}, {SIGINT, Staging::Named},   {SIGTERM, Staging::Named},
      {SIGHUP, Staging::Named},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(StagingName(c.staging)) + ", signal " + std::to_string(c.signal));
    TempDir dir("NEWS0001.QEL", Old);
    // There the unnamed staging is the named one, which its own rows try.
    if (c.staging == Staging::Unnamed && !UnnamedFilesIn(dir)) continue;
    const int status = InterruptedReplace(dir, c.staging, c.signal, false);
    // Ended by the signal itself: the shell sees 128 + N.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_THAT(FilesIn(dir.Path()), ElementsAre("NEWS0001.QEL"));
    EXPECT_EQ(ReadFile(dir.Path() / "NEWS0001.QEL"), Old);
  }
}

// What the unnamed file spares: a named one outlives SIGKILL, which no
// program can catch.
TEST(ReplaceFile, OnlyANamedTemporaryOutlivesSigkill) {
  TempDir dir("NEWS0001.QEL", Old);
  const int status = InterruptedReplace(dir, Staging::Named, SIGKILL, false);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_THAT(FilesIn(dir.Path()), SizeIs(2));
  EXPECT_EQ(ReadFile(dir.Path() / "NEWS0001.QEL"), Old);
}

// nohup's SIGHUP, ignored when the run began, stays ignored.
TEST(ReplaceFile, ASignalIgnoredAtTheStartStaysIgnored) {
  for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
    SCOPED_TRACE(StagingName(staging));
    TempDir dir("NEWS0001.QEL", Old);
    const int status = InterruptedReplace(dir, staging, SIGHUP, true);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_THAT(FilesIn(dir.Path()), ElementsAre("NEWS0001.QEL"));
    EXPECT_EQ(ReadFile(dir.Path() / "NEWS0001.QEL"), std::string(1 << 20, 'a') + "the rest");
  }
}

// A writer that gives up half way (build, when its source changes between
// its two readings) leaves the old file, or none, and no temporary one.
TEST(ReplaceFile, AWriterThatFailsLeavesTheOldFileAndNoTemporary) {
  for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
    for (const bool existed : {true, false}) {
      SCOPED_TRACE(std::string(StagingName(staging)) + (existed ? ", replacing a file" : ", a new file"));
      TempDir dir;
      if (existed) dir.Write("NEWS0001.QEL", Old);
      EXPECT_THROW(ReplaceFile(
                       (dir.Path() / "NEWS0001.QEL").string(),
                       [](ContentSink& sink) {
                         sink.Put(std::string(1 << 17, 'a'));
                         throw ToolError("the source changed");
                       },
                       false, staging),
                   ToolError);
      if (existed) {
        EXPECT_THAT(FilesIn(dir.Path()), ElementsAre("NEWS0001.QEL"));
        EXPECT_EQ(ReadFile(dir.Path() / "NEWS0001.QEL"), Old);
      } else {
        EXPECT_THAT(FilesIn(dir.Path()), ::testing::IsEmpty());
      }
    }
  }
}

// While the content is written, the unnamed file is nowhere in the folder;
// it takes the name whether or not a file had it before.
TEST(ReplaceFile, TheUnnamedFileHasNoNameUntilItIsComplete) {
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "replacing a file" : "a new file");
    TempDir dir;
    if (existed) dir.Write("NEWS0001.QEL", Old);
    if (!UnnamedFilesIn(dir)) GTEST_SKIP() << "the file system makes no unnamed files";
    std::vector<std::string> during;
    ReplaceFile(
        (dir.Path() / "NEWS0001.QEL").string(),
        [&](ContentSink& sink) {
          sink.Put("new ");
          during = FilesIn(dir.Path());
          sink.Put("content");
        },
        false, Staging::Unnamed);
    EXPECT_EQ(during, existed ? std::vector<std::string>{"NEWS0001.QEL"} : std::vector<std::string>{});
    EXPECT_THAT(FilesIn(dir.Path()), ElementsAre("NEWS0001.QEL"));
    EXPECT_EQ(ReadFile(dir.Path() / "NEWS0001.QEL"), "new content");
  }
}

}  // namespace
}  // namespace qel::press_test
