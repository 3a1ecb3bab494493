#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support.h"
#include "news/article_index.h"
#include "news/news_file.h"
#include "news/position_field.h"
#include "temp_dir.h"

namespace qel {
namespace {

using ::qel::testing::FailureText;
using ::testing::HasSubstr;

TEST(DiskNewsStore, LoadsTheIndexOfARegularFile) {
  TempDir dir;
  dir.Write(NewsFileName, "First 00021\r\n###\r\n\r\nText\r\n###\r\n");
  DiskNewsStore store(dir.Path());
  NewsFile file(store);
  ArticleIndex index;
  LoadIndex(index, file);
  ASSERT_EQ(index.articleCount, 1);
  EXPECT_EQ(index.titles[1], "First");
  EXPECT_EQ(index.positions[1], 21);
  EXPECT_FALSE(file.IsOpen());
  file.Open();
  file.Position(RoundHalfEven(index.positions[1]));
  EXPECT_EQ(ReadLine(file), "Text");
}

// Each of these must be refused at once: a FIFO with no writer or a device
// would otherwise block or never end.
TEST(DiskNewsStore, RefusesAnythingButARegularFile) {
  TempDir dir;
  DiskNewsStore store(dir.Path());
  NewsFile file(store);
  const std::filesystem::path news = dir.Path() / NewsFileName;

  EXPECT_THAT(FailureText([&] { file.Open(); }), HasSubstr("No such file"));
  EXPECT_FALSE(std::filesystem::exists(news)) << "the open must not create the file";

  std::filesystem::create_directory(news);
  EXPECT_THAT(FailureText([&] { file.Open(); }), HasSubstr("not a regular file"));
  std::filesystem::remove(news);

  ASSERT_EQ(::mkfifo(news.c_str(), 0600), 0);
  EXPECT_THAT(FailureText([&] { file.Open(); }), HasSubstr("not a regular file"));
  std::filesystem::remove(news);

  std::filesystem::create_symlink("/dev/null", news);
  EXPECT_THAT(FailureText([&] { file.Open(); }), HasSubstr("not a regular file"));
  EXPECT_FALSE(file.IsOpen());
}

TEST(DiskNewsStore, LoadIndexFailsOnAMissingFile) {
  TempDir dir;
  DiskNewsStore store(dir.Path());
  NewsFile file(store);
  ArticleIndex index;
  EXPECT_THAT(FailureText([&] { LoadIndex(index, file); }), HasSubstr(NewsFileName));
}

// The buffer must not hide that the position stays at the end: bytes that
// arrive later are read from there.
TEST(DiskNewsStore, ReadsAtTheEndStayThere) {
  TempDir dir;
  dir.Write(NewsFileName, "ab");
  DiskNewsStore store(dir.Path());
  NewsFile file(store);
  file.Open();
  EXPECT_EQ(file.ReadByte(), 'a');
  EXPECT_EQ(file.ReadByte(), 'b');
  EXPECT_EQ(file.ReadByte(), 0);
  dir.Write(NewsFileName, "c\r\n", std::ios::app);
  EXPECT_EQ(ReadLine(file), "c");
}

TEST(DiskNewsStore, TheFarthestPositionReadsAsTheEnd) {
  TempDir dir;
  dir.Write(NewsFileName, "line\r\n");
  DiskNewsStore store(dir.Path());
  NewsFile file(store);
  file.Open();
  file.Position(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(file.ReadByte(), 0);
  EXPECT_THAT(FailureText([&] { ReadLine(file); }), HasSubstr("no CR before the end"));
}

TEST(DiskNewsStore, ByDefaultOpensTheFileInTheCurrentDirectory) {
  TempDir dir;
  dir.Write(NewsFileName, "here\r\n");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  std::string line;
  const std::string failure = FailureText([&] {
    DiskNewsStore store;
    NewsFile file(store);
    file.Open();
    line = ReadLine(file);
  });
  std::filesystem::current_path(before);
  EXPECT_EQ(failure, "(none)");
  EXPECT_EQ(line, "here");
}

// An issue replaced under its name while a reader holds it: a store that
// keeps the file it opened first reads that file, from the index to the
// last article. A file changed in place is read as it now is.
TEST(KeptNewsStore, ReadsTheFileItOpenedFirstWhateverBecomesOfItsName) {
  // The old issue's article begins at byte 16; in the new one byte 16 lies
  // inside the index line.
  const std::string oldIssue = "Title 00016\r\n\r\nOld text\r\n###\r\n";
  const std::string newIssue = "Other title 00022\r\n\r\nNew!\r\n###\r\n";
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool symlink;  // NEWS0001.QEL is a symbolic link to old.qel
    std::function<void(const fs::path& dir)> replace;
    std::string line;  // what the article's first ReadLine gives, or the failure
  };
  const Case cases[] = {
      {"a new file renamed over it", false,
       [](const fs::path& dir) { fs::rename(dir / "new.qel", dir / NewsFileName); }, "Old text"},
      {"the symbolic link swapped", true,
       [](const fs::path& dir) {
         fs::create_symlink("new.qel", dir / "swap");
         fs::rename(dir / "swap", dir / NewsFileName);
       },
       "Old text"},
      {"removed", false, [](const fs::path& dir) { fs::remove(dir / NewsFileName); }, "Old text"},
      {"cut short in place", false, [](const fs::path& dir) { fs::resize_file(dir / NewsFileName, 19); },
       "failure: a line has no CR before the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("old.qel", oldIssue);
    dir.Write("new.qel", newIssue);
    if (c.symlink) {
      fs::create_symlink("old.qel", dir.Path() / NewsFileName);
    } else {
      fs::rename(dir.Path() / "old.qel", dir.Path() / NewsFileName);
    }
    DiskNewsStore disk(dir.Path());
    KeptNewsStore kept(disk);
    NewsFile file(kept);
    ArticleIndex index;
    LoadIndex(index, file);
    ASSERT_EQ(index.titles[1], "Title");
    c.replace(dir.Path());
    std::string line;
    const std::string failure = FailureText([&] {
      file.Open();
      file.Position(RoundHalfEven(index.positions[1]));
      line = ReadLine(file);
    });
    EXPECT_EQ(failure == "(none)" ? line : "failure: " + failure, c.line);
  }
}

TEST(KeptNewsStore, AFirstOpenThatFailsKeepsNothing) {
  TempDir dir;
  DiskNewsStore disk(dir.Path());
  KeptNewsStore kept(disk);
  NewsFile file(kept);
  EXPECT_THAT(FailureText([&] { file.Open(); }), HasSubstr("No such file"));
  dir.Write(NewsFileName, "here\r\n");
  file.Open();
  EXPECT_EQ(ReadLine(file), "here");
}

}  // namespace
}  // namespace qel
