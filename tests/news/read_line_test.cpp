/*
 * Checks how ReadLine splits bytes. A line ends at CR and the byte after the CR is skipped
 * whatever it is, an LF alone is content, and reading when no CR is left fails with "no CR before
 * the end". A line holds at most MaxLineLength characters and starts wherever the file is
 * positioned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "news/news_file.h"

namespace qel {
namespace {

using ::qel::testing::FailureText;
using ::qel::testing::Runs;
using ::testing::HasSubstr;

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // what ReadLine returns, in order; the next one fails
};

// The explicit size keeps embedded NUL bytes that a C string would cut off.
std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

// "one\rtwo\r" gives "one", then "wo", because the byte after each CR is dropped. "one\r\r\n"
// leaves the LF as the first character of the next line.
const std::vector<LineCase> LineCases = {
    {"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
    {"EmptyLines", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
    {"CrAloneDropsTheNextLinesFirstCharacter", "one\rtwo\rthree\r", {"one", "wo", "hree"}},
    {"CrCrLfStartsTheNextLineWithLf", "one\r\r\ntwo\r\n", {"one", "\ntwo"}},
    {"LfAloneNeverEndsALine", "one\ntwo\n\n", {}},
    {"LastLineWithCrAndNoLf", "text\r\n###\r", {"text", "###"}},
    {"LastLineWithoutCr", "text\r\nlast", {"text"}},
    {"NulAndCtrlZAreContent", Bytes("a\0b\x1A" "c\r\n\x1A", 8), {Bytes("a\0b\x1A" "c", 5)}},
    {"AnyByteAfterCrIsDropped", Bytes("a\rXb\r\x1A" "c\r\0", 9), {"a", "b", "c"}},
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReadLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLineCases, ReturnsWholeLinesThenFailsAtTheEnd) {
  MemoryNewsStore store(GetParam().bytes);
  NewsFile file(store);
  file.Open();
  for (const std::string& expected : GetParam().lines) EXPECT_EQ(ReadLine(file), expected);
  // One more ReadLine after the listed lines must fail. For "text\r\nlast", the trailing "last"
  // has no CR, so it is never returned.
  EXPECT_THAT(FailureText([&] { ReadLine(file); }), HasSubstr("no CR before the end"));
}

INSTANTIATE_TEST_SUITE_P(ReadLine, ReadLineCases, ::testing::ValuesIn(LineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadLine, HoldsAtMost32767Characters) {
  const std::string longest(MaxLineLength, 'x');
  MemoryNewsStore fits(longest + "\r\nnext\r\n");
  NewsFile file(fits);
  file.Open();
  EXPECT_EQ(Runs(ReadLine(file)), "32767*x");
  EXPECT_EQ(ReadLine(file), "next");

  // One more byte than MaxLineLength before the CR must fail rather than split the line.
  MemoryNewsStore tooLong(longest + "x\r\nnext\r\n");
  NewsFile other(tooLong);
  other.Open();
  EXPECT_THAT(FailureText([&] { ReadLine(other); }), HasSubstr("longer than 32767"));
}

TEST(ReadLine, StartsWhereTheFileIsPositioned) {
  MemoryNewsStore store("first\r\nsecond\r\n");
  NewsFile file(store);
  file.Open();
  // "first" is bytes 1 to 5 and CRLF is bytes 6 and 7, so 8 is the 's' of "second".
  file.Position(8);
  EXPECT_EQ(ReadLine(file), "second");
  file.Position(1);
  EXPECT_EQ(ReadLine(file), "first");
  file.Position(3);
  EXPECT_EQ(ReadLine(file), "rst");
  // The file has 15 bytes, so no CR remains at byte 16.
  file.Position(16);  // one past the last byte
  EXPECT_THAT(FailureText([&] { ReadLine(file); }), HasSubstr("no CR before the end"));
}

}  // namespace
}  // namespace qel
