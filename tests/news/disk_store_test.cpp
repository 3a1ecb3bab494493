#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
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

}  // namespace
}  // namespace qel
