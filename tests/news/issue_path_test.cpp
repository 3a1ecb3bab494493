// Finding the data file of an issue named on the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "news/issue_path.h"
#include "news/news_file.h"
#include "temp_dir.h"

namespace qel {
namespace {

using Refusal = IssueLookup::Refusal;
namespace fs = std::filesystem;

// The fixture makes one entry per outcome: a plain file, a directory holding the news file, a link
// to each, a dangling link, a directory without the news file, one whose news file is a dangling
// link, and one whose news file is a FIFO.
TEST(LookUpIssue, FindsTheFileOrRefusesWithTheNameAtFault) {
  TempDir dir;
  const fs::path root = dir.Path();
  dir.Write("spring.qel", "x");
  fs::create_directories(root / "summer");
  dir.Write("summer/NEWS0001.QEL", "x");
  fs::create_directory_symlink(root / "summer", root / "current");
  fs::create_symlink(root / "spring.qel", root / "latest.qel");
  fs::create_symlink(root / "gone.qel", root / "dangling.qel");
  fs::create_directories(root / "empty");
  fs::create_directories(root / "broken");
  fs::create_symlink(root / "gone.qel", root / "broken" / NewsFileName);
  fs::create_directories(root / "fifo");
  // A FIFO exists but is not a regular file, so this row must end as NotRegularFile rather than
  // NoNewsFile; if it cannot be made, the table would test nothing, hence ASSERT.
  ASSERT_EQ(::mkfifo((root / "fifo" / NewsFileName).c_str(), 0600), 0);

  struct Case {
    fs::path issue;
    Refusal refusal;
    fs::path path;
    int error;
  };
  // Each row gives the refusal, the path reported with it and the errno. A directory issue reports
  // the news file inside it when that is found, but only the directory itself under NoNewsFile.
  // "spring.qel/x" expects ENOTDIR because a component of the path is a file. Only System rows
  // carry a nonzero error here.
  const Case cases[] = {
      {root / "spring.qel", Refusal::None, root / "spring.qel", 0},
      {root / "summer", Refusal::None, root / "summer" / NewsFileName, 0},
      {root / "summer/", Refusal::None, root / "summer" / NewsFileName, 0},
      // Symbolic links are followed, and the path stays the one given.
      {root / "current", Refusal::None, root / "current" / NewsFileName, 0},
      {root / "latest.qel", Refusal::None, root / "latest.qel", 0},
      {root / "dangling.qel", Refusal::System, root / "dangling.qel", ENOENT},
      {root / "spring.qel" / "x", Refusal::System, root / "spring.qel" / "x", ENOTDIR},
      {"", Refusal::System, "", ENOENT},
      {root / "empty", Refusal::NoNewsFile, root / "empty", 0},
      {root / "broken", Refusal::NoNewsFile, root / "broken", 0},
      {root / "fifo", Refusal::NotRegularFile, root / "fifo" / NewsFileName, 0},
      {"/dev/zero", Refusal::NotRegularFile, "/dev/zero", 0},
  };
  for (const Case& c : cases) {
    // One test walks every row, so each failure message names the issue it came from.
    SCOPED_TRACE(c.issue);
    const IssueLookup lookup = LookUpIssue(c.issue);
    EXPECT_EQ(lookup.refusal, c.refusal);
    EXPECT_EQ(lookup.path, c.path);
    EXPECT_EQ(lookup.error, c.error);
  }
}

}  // namespace
}  // namespace qel
