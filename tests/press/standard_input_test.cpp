// A data file on standard input is kept in a file, never in memory, and
// read from there as a file is; the copy stops at a line the reader cannot
// hold, or past the largest data file, with nothing after it read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <filesystem>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "press/cli/errors.h"
#include "press/cli/files.h"
#include "press/cli/tool.h"
#include "press_run.h"
#include "sample_issue.h"
#include "temp_dir.h"

namespace qel::press_test {
namespace {

using namespace std::string_view_literals;

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// All of a store's bytes, read as the reader reads them: by position.
std::string ReadAll(NewsStore& store) {
  const std::unique_ptr<ByteSource> source = store.Open();
  std::string bytes;
  unsigned char buffer[4096];
  for (ssize_t n; (n = source->ReadAt(static_cast<std::int64_t>(bytes.size()), buffer, sizeof buffer)) > 0;) {
    bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
  }
  return bytes;
}

// Sets TMPDIR for the test's length.
class Tmpdir {
 public:
  explicit Tmpdir(const std::string& folder) {
    if (const char* before = std::getenv("TMPDIR")) before_ = before;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~Tmpdir() { before_.empty() ? ::unsetenv("TMPDIR") : ::setenv("TMPDIR", before_.c_str(), 1); }

 private:
  std::string before_;
};

std::string Line(std::size_t characters) { return std::string(characters, 'x') + "\r\n"; }

// `size` bytes of whole lines of at most 98 characters.
std::string Lines(std::size_t size) {
  std::string lines;
  while (size - lines.size() > 100) lines += Line(98);
  return lines + Line(size - lines.size() - 2);
}

TEST(StandardInput, TheCopyReadsAsTheStreamAndStopsAtALineTooLong) {
  const std::size_t piece = 1 << 16;  // the copy reads this much at a time
  const struct {
    const char* name;
    std::string bytes;
    int tooLong;  // the line number refused, or 0
  } cases[] = {
      {"the sample", SampleIssue(), 0},
      {"a line of 32767", Line(10) + Line(32767) + Line(3), 0},
      {"a line of 32768", Line(10) + Line(32768) + Line(3), 2},
      {"no CR at all", std::string(100000, '\0'), 1},
      // The byte after a CR is its line end, whatever it is: a CR there
      // ends no line of its own.
      {"CR CR ends one line", "a\r\r" + std::string(32767, 'x') + "\r\n", 0},
      {"CR CR then too long", "a\r\r" + std::string(32768, 'x') + "\r\n", 2},
      // A CR as the last byte of a read: the byte that stands for its LF
      // comes with the next read, and is no character of the next line.
      {"a CR at the end of a read", Lines(piece - 1) + "\rz" + std::string(32767, 'y') + "\r\n", 0},
      {"a CR at the end of a read, then too long", Lines(piece - 1) + "\rz" + std::string(32768, 'y') + "\r\n",
       658},
  };
  TempDir dir;
  const Tmpdir tmpdir(dir.Path().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Staging staging : {Staging::Unnamed, Staging::Named}) {
      std::istringstream in(c.bytes);
      try {
        const std::unique_ptr<NewsStore> store = DataFileStream(in, "(standard input)", staging);
        EXPECT_EQ(c.tooLong, 0) << "read to the end";
        EXPECT_EQ(ReadAll(*store), c.bytes);
        EXPECT_EQ(ReadAll(*store), c.bytes) << "read twice";
      } catch (const ToolError& e) {
        EXPECT_EQ(std::string(e.what()), "(standard input): line " + std::to_string(c.tooLong) +
                                             " is longer than the 32767 characters the reader holds; nothing "
                                             "after it was read");
      }
      EXPECT_THAT(FilesIn(dir.Path()), IsEmpty());
    }
  }
}

// Past the largest data file, the copy stops: an endless stream of short
// lines ends with a message, not a full disk.
TEST(StandardInput, AStreamLargerThanADataFileCanBeIsRefused) {
  TempDir dir;
  const Tmpdir tmpdir(dir.Path().string());
  std::istringstream in(std::string(5000, '\r'));
  try {
    DataFileStream(in, "(standard input)", Staging::Unnamed, 4096);
    ADD_FAILURE() << "read to the end";
  } catch (const ToolError& e) {
    EXPECT_EQ(std::string(e.what()),
              "(standard input): more than 4,096 bytes, more than a data file can hold; nothing after that was read");
  }
  EXPECT_THAT(FilesIn(dir.Path()), IsEmpty());
}

// Each command that reads a data file reads standard input as it reads the
// file, and stops at a line the reader cannot hold.
TEST(StandardInput, EveryCommandReadsItAsTheFile) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", SampleIssue());
  const std::string file = (dir.Path() / "NEWS0001.QEL").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", "X"}, {"list", "X"}, {"show", "X", "3"}, {"preview", "X", "--keys", "Enter"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> fromFile = args, fromInput = args;
    fromFile[1] = file;
    fromInput[1] = "-";
    const Result a = Press(fromFile), b = Press(fromInput, Stdio(SampleIssue()));
    EXPECT_EQ(b.status, a.status);
    std::string expected = a.out;
    for (std::size_t at = expected.find(file); at != std::string::npos; at = expected.find(file)) {
      expected.replace(at, file.size(), "(standard input)");
    }
    EXPECT_EQ(b.out, expected);
    const Result endless = Press(fromInput, Stdio(std::string(1 << 20, 'x')));
    EXPECT_EQ(endless.status, PressProblems);
    EXPECT_THAT(endless.err, HasSubstr("line 1 is longer than the 32767 characters the reader holds"));
  }
}

// A stream that does not end: the same bytes again and again, counted as
// they are read; after 64 MB it ends all the same, so that a reader that
// does not stop fails the test rather than hangs it.
class Endless final : public std::streambuf {
 public:
  explicit Endless(std::string_view unit) {
    while (piece_.size() < 4096) piece_ += unit;
  }
  std::size_t given = 0;

 protected:
  int_type underflow() override {
    if (given >= (64u << 20)) return traits_type::eof();
    given += piece_.size();
    setg(piece_.data(), piece_.data(), piece_.data() + piece_.size());
    return traits_type::to_int_type(piece_[0]);
  }

 private:
  std::string piece_;
};

// Each command that reads standard input stops at the first line the
// reader cannot hold, with its error, and reads no further: a stream of
// zeros (no line end ever) ends at once, as does one line with no end.
TEST(StandardInput, AStreamWithNoLineEndEndsAtOnce) {
  TempDir dir;
  const Tmpdir tmpdir(dir.Path().string());
  const InDirectory in(dir.Path());
  for (const std::string_view unit : {"\0"sv, "x"sv}) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"build", "-", "-o", "issue.qel"}, {"check", "-"}, {"list", "-"}}) {
      SCOPED_TRACE(args[0] + (unit == "x" ? " of x" : " of zeros"));
      Endless endless(unit);
      std::istream input(&endless);
      std::ostringstream out, err;
      PressIo io{input, out, err, false, false, std::nullopt};
      EXPECT_EQ(RunPress(args, io), PressProblems);
      EXPECT_THAT(out.str() + err.str(), ::testing::MatchesRegex(".*(longer than|lines longer).*"));
      EXPECT_LT(endless.given, 1u << 20) << "read on past the line";
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "issue.qel"));
}

// A source in UTF-16 is refused from its first bytes, and read no further,
// however short its lines.
TEST(StandardInput, ASourceInUtf16IsReadNoFurtherThanItsStart) {
  TempDir dir;
  const Tmpdir tmpdir(dir.Path().string());
  Endless endless("@\0 \0A\0\n\0t\0e\0x\0t\0\n\0"sv);
  std::istream input(&endless);
  std::ostringstream out, err;
  PressIo io{input, out, err, false, false, std::nullopt};
  EXPECT_EQ(RunPress({"build", "-", "-o", (dir.Path() / "issue.qel").string()}, io), PressProblems);
  EXPECT_THAT(err.str(), HasSubstr("the source is in UTF-16 (little-endian), not UTF-8"));
  EXPECT_LT(endless.given, 1u << 20) << "read on past the start";
}

}  // namespace
}  // namespace qel::press_test
