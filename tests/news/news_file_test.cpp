/*
 * Checks a byte reader over a store: it positions from byte 1, gives 0 or nullopt at and past the
 * end without moving, and reads through a buffer whose 64 KiB edge ReadLine must cross intact. Two
 * test stores stand in for awkward sources: one hands out short reads and fails from a chosen
 * offset, and one claims more bytes than it was asked for. Each test opens the file before
 * reading, and after Close reads throw logic_error until it is opened again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "test_support.h"
#include "news/news_file.h"

namespace qel {
namespace {

using ::qel::testing::FailureText;
using ::qel::testing::Runs;
using ::testing::HasSubstr;

// Hands out at most `chunk` bytes per read, as a pipe-like or interrupted
// source may; from `failAt` on, every read reports an error.
class TricklingStore final : public NewsStore {
 public:
  // failAt defaults to the largest offset, so by default no read fails.
  TricklingStore(std::string bytes, std::size_t chunk,
                 std::int64_t failAt = std::numeric_limits<std::int64_t>::max())
      : bytes_(std::move(bytes)), chunk_(chunk), failAt_(failAt) {}

  std::unique_ptr<ByteSource> Open() override { return std::make_unique<Source>(*this); }

 private:
  class Source final : public ByteSource {
   public:
    explicit Source(const TricklingStore& store) : store_(store) {}
    // Returns -1 at or beyond failAt, 0 at or past the end, and otherwise copies min(size, chunk,
    // remaining) bytes. For example, chunk 4 over 20 bytes, asked for 100 at offset 8, copies 4.
    ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
      // The failure test comes first, so even an offset past the end fails once it reaches failAt.
      if (offset >= store_.failAt_) return -1;
      if (offset >= static_cast<std::int64_t>(store_.bytes_.size())) return 0;
      const std::size_t n = std::min({size, store_.chunk_, store_.bytes_.size() - offset});
      std::memcpy(buffer, store_.bytes_.data() + offset, n);
      return static_cast<ssize_t>(n);
    }

   private:
    // The Source holds a reference, so the store must outlive every Source it opens.
    const TricklingStore& store_;
  };

  std::string bytes_;
  std::size_t chunk_;
  std::int64_t failAt_;
};

// Claims more bytes than it was asked for.
class OverreportingStore final : public NewsStore {
 public:
  std::unique_ptr<ByteSource> Open() override { return std::make_unique<Source>(); }

 private:
  class Source final : public ByteSource {
   public:
    ssize_t ReadAt(std::int64_t, unsigned char*, std::size_t size) override {
      // A count of size + 1 is impossible, and the test expects NewsFile to report it as a read
      // error.
      return static_cast<ssize_t>(size + 1);
    }
  };
};

// Past the end ReadByte gives 0, so this yields NUL characters there rather than stopping short.
std::string ReadBytes(NewsFile& file, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(file.ReadByte());
  return bytes;
}

TEST(NewsFile, OpenStartsAtByteOneAndPositionCountsFromOne) {
  MemoryNewsStore store("abcdef");
  NewsFile file(store);
  file.Open();
  EXPECT_EQ(ReadBytes(file, 2), "ab");
  // Positions count from 1: 5 names 'e', the fifth byte.
  file.Position(5);
  EXPECT_EQ(ReadBytes(file, 2), "ef");
  file.Position(2);  // backwards, inside what has been read already
  EXPECT_EQ(ReadBytes(file, 3), "bcd");
  file.Position(1);
  EXPECT_EQ(ReadBytes(file, 1), "a");
}

TEST(NewsFile, AtOrPastTheEndReadsGiveZeroWithoutMoving) {
  // The explicit length keeps the embedded NUL, so the file holds two bytes.
  MemoryNewsStore store(std::string("x\0", 2));
  NewsFile file(store);
  file.Open();
  EXPECT_EQ(file.NextByte(), std::optional<std::uint8_t>('x'));
  EXPECT_EQ(file.NextByte(), std::optional<std::uint8_t>(0));  // a NUL byte is a byte
  // NextByte tells the end (nullopt) from a NUL byte, whereas ReadByte gives 0 for both.
  EXPECT_EQ(file.NextByte(), std::nullopt);
  EXPECT_EQ(file.ReadByte(), 0);
  EXPECT_EQ(file.ReadByte(), 0);
  file.Position(100);  // beyond the end is accepted
  EXPECT_EQ(file.ReadByte(), 0);
  EXPECT_EQ(file.NextByte(), std::nullopt);
}

TEST(NewsFile, PositionBelowOneFails) {
  MemoryNewsStore store("abc");
  NewsFile file(store);
  file.Open();
  // The most negative value is tried along with 0 and -1, and all three must give the same "below
  // 1" failure.
  for (std::int64_t p : {0L, -1L, std::numeric_limits<std::int64_t>::min()}) {
    EXPECT_THAT(FailureText([&] { file.Position(p); }), HasSubstr("below 1")) << p;
  }
}

TEST(NewsFile, TheFarthestPositionReadsAsTheEnd) {
  MemoryNewsStore store("abc");
  NewsFile file(store);
  file.Open();
  // The largest position is accepted like any other position past the end and reads as the end.
  file.Position(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(file.NextByte(), std::nullopt);
  EXPECT_EQ(file.ReadByte(), 0);
}

TEST(NewsFile, CloseTwiceIsHarmlessAndReopeningStartsAtByteOne) {
  MemoryNewsStore store("abc");
  NewsFile file(store);
  file.Open();
  file.Position(3);
  EXPECT_EQ(file.ReadByte(), 'c');
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // A read on a closed file is a logic_error, not a qel Failure.
  EXPECT_THROW(file.ReadByte(), std::logic_error);
  file.Open();
  EXPECT_TRUE(file.IsOpen());
  // Reopening starts again at byte 1, though the file stood at byte 3 before Close.
  EXPECT_EQ(file.ReadByte(), 'a');
}

// Three lines whose third ends with its CR as the last byte of the first
// 64 KiB and its LF as the first byte after them.
std::string AcrossTheBufferEdge() {
  // The a line with CRLF is 30002 bytes and the b line another 30002, so the 5531 c's take 0-based
  // offsets 60004 to 65534. That puts the CR at 65535, the last byte of the first 65536, and the
  // LF at 65536.
  return std::string(30000, 'a') + "\r\n" + std::string(30000, 'b') + "\r\n" +
         std::string(5531, 'c') + "\r\n" + "after\r\n";
}

void ExpectLinesAcrossTheBufferEdge(NewsStore& store) {
  NewsFile file(store);
  file.Open();
  EXPECT_EQ(Runs(ReadLine(file)), "30000*a");
  EXPECT_EQ(Runs(ReadLine(file)), "30000*b");
  EXPECT_EQ(Runs(ReadLine(file)), "5531*c");
  EXPECT_EQ(ReadLine(file), "after");
  // The a's are bytes 1 to 30000 and CRLF is bytes 30001 and 30002, so 30004 is the second b and
  // the line read holds 29999 of them.
  file.Position(30004);
  EXPECT_EQ(Runs(ReadLine(file)), "29999*b");
  file.Position(1);
  EXPECT_EQ(Runs(ReadLine(file)), "30000*a");
}

TEST(NewsFile, LinesCrossTheBufferEdgeIntact) {
  // Guards the arithmetic above: with the last 'c' at 0-based 65534, the CR falls exactly at the
  // edge.
  ASSERT_EQ(AcrossTheBufferEdge().find("c\r\nafter"), 65534u);
  MemoryNewsStore store(AcrossTheBufferEdge());
  ExpectLinesAcrossTheBufferEdge(store);
}

TEST(NewsFile, ShortReadsAreReadOnUntilTheBufferIsFull) {
  // Chunks of 1, 3 and 4096 bytes make reads stop at many points, including inside a CRLF.
  for (std::size_t chunk : {1u, 3u, 4096u}) {
    SCOPED_TRACE(chunk);
    TricklingStore store(AcrossTheBufferEdge(), chunk);
    ExpectLinesAcrossTheBufferEdge(store);
  }
}

TEST(NewsFile, ReadErrorsFailWhenTheirByteIsReached) {
  // With chunks of 4 and failure from offset 12, "line one\r\n" takes offsets 0 to 9 and comes
  // back whole, even though filling the buffer meets the error at offset 12. The failure shows
  // only when reading reaches that byte.
  TricklingStore store("line one\r\nline two\r\n", 4, 12);
  NewsFile file(store);
  file.Open();
  EXPECT_EQ(ReadLine(file), "line one");
  EXPECT_THAT(FailureText([&] { ReadLine(file); }), HasSubstr("read error"));
  // Going back before the failing byte reads normally again, so the error does not stay with the
  // file.
  file.Position(1);
  EXPECT_EQ(ReadLine(file), "line one");

  OverreportingStore liar;
  NewsFile other(liar);
  other.Open();
  EXPECT_THAT(FailureText([&] { other.ReadByte(); }), HasSubstr("read error"));
}

}  // namespace
}  // namespace qel
