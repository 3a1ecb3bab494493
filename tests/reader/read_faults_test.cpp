// Read errors and short reads injected under the file layer, in whole
// headless sessions of the reader: a fault either changes nothing the user
// sees or, once its byte is needed, ends in the error screen after the same
// frames as a clean run. Never a crash, never a wrong page.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "e2e/issue_fixture.h"
#include "fake_terminal.h"
#include "news/news_file.h"
#include "reader/reader.h"
#include "reader_texts.h"

namespace qel {
namespace {


struct Fault {
  enum class Kind { None, Error, Short };
  Kind kind = Kind::None;
  std::int64_t offset = 0;
};

// The bytes in memory, but a read that reaches the faulty offset gives the
// bytes before it and then fails there (Error), as a bad sector does, or
// stops short there and gives that byte alone next time (Short).
class FaultySource final : public ByteSource {
 public:
  FaultySource(std::unique_ptr<ByteSource> bytes, Fault fault) : bytes_(std::move(bytes)), fault_(fault) {}

  ssize_t ReadAt(std::int64_t offset, unsigned char* buffer, std::size_t size) override {
    const bool reaches = offset <= fault_.offset && fault_.offset < offset + static_cast<std::int64_t>(size);
    if (fault_.kind != Fault::Kind::None && reaches) {
      if (offset == fault_.offset && fault_.kind == Fault::Kind::Error) return -1;
      size = static_cast<std::size_t>(std::max<std::int64_t>(fault_.offset - offset, 1));
    }
    return bytes_->ReadAt(offset, buffer, size);
  }

 private:
  std::unique_ptr<ByteSource> bytes_;
  Fault fault_;
};

class FaultyStore final : public NewsStore {
 public:
  FaultyStore(std::string bytes, Fault fault) : memory_(std::move(bytes)), fault_(fault) {}
  std::unique_ptr<ByteSource> Open() override { return std::make_unique<FaultySource>(memory_.Open(), fault_); }

 private:
  MemoryNewsStore memory_;
  Fault fault_;
};

struct Outcome {
  int status = -1;
  std::vector<std::string> frames;  // what the terminal was sent before the end
  std::string screen;               // the model at the end
  std::string message;              // its row 11, columns 25 to 54: where the error text goes
  bool cleared = false;             // the screen was cleared: its top-left cell is known
};

// Keys one at a time, each later than the Esc delay, so that every wait
// sends its frame. Esc comes in the keyboard protocol's form, which needs
// no wait: no run depends on where the Esc delay's bound lies.
Outcome RunSession(NewsStore& store, const std::vector<std::string>& keys) {
  FakeTerminal terminal;
  std::int64_t at = 0;
  for (const std::string& key : keys) terminal.TypeAt(at += 30, key == keys::xterm::Esc ? "\x1b[27u" : key);
  Console console(terminal, ColorMode::Ansi16);
  Outcome outcome;
  outcome.status = RunOnConsole(console, store).status;
  outcome.frames = terminal.Writes();
  outcome.screen = console.screen().Text();
  for (int column = 25; column <= 54; ++column) outcome.message += static_cast<char>(console.screen().At(11, column).ch);
  outcome.cleared = console.screen().At(1, 1).known;
  return outcome;
}

bool ShowsErrorScreen(const Outcome& o) {
  return o.status == ExitDamaged && o.message == reader_texts::ErrorText;
}

bool IsPrefix(const std::vector<std::string>& prefix, const std::vector<std::string>& whole) {
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// Three articles and a trailer that nothing reads. The keys read the first
// article, leave the second at its first page break and read the third.
class ReadFaults : public ::testing::Test {
 protected:
  ReadFaults() {
    using e2e::NumberedLines;
    file_ = e2e::BuildIssue({{"Short", NumberedLines(5, "Short ")},
                             {"Long", NumberedLines(30, "Long ")},
                             {"Full page", NumberedLines(21, "Full ")}}) +
            "\x1a trailer that nothing reads\r\n";
    const std::size_t index = file_.find("\r\n\r\n") + 4;
    const std::size_t longCut = file_.find("Long 22\r\n");
    const std::size_t fullStart = file_.find("Full 1\r\n");
    const std::size_t fullEnd = file_.find("###\r\n", fullStart) + 5;
    needed_ = {{0, index}, {index, longCut}, {fullStart, fullEnd}};
  }

  bool Needed(std::size_t offset) const {
    return std::any_of(needed_.begin(), needed_.end(),
                       [&](const auto& range) { return offset >= range.first && offset < range.second; });
  }

  Outcome Run(Fault fault) const {
    FaultyStore store(file_, fault);
    return RunSession(store, Keys());
  }

  static std::vector<std::string> Keys() {
    const std::string enter(keys::xterm::Enter), esc(keys::xterm::Esc), down(keys::xterm::Down);
    return {enter, " ", down, enter, esc, " ", down, enter, " ", " ", esc};
  }

  std::string file_;
  std::vector<std::pair<std::size_t, std::size_t>> needed_;
};

TEST_F(ReadFaults, TheCleanRunReadsTheArticlesAndQuits) {
  const Outcome clean = Run({});
  ASSERT_EQ(clean.status, ExitQuit);
  std::string all;
  for (const std::string& frame : clean.frames) all += frame;
  for (const char* line : {"Short 5", "Long 21", "Full 21"}) EXPECT_NE(all.find(line), std::string::npos) << line;
  EXPECT_EQ(all.find("Long 22"), std::string::npos);
}

// Every offset of the file in turn: a short read there changes nothing; a
// read error there changes nothing unless the byte is needed, and then the
// error screen follows the frames of the clean run up to that point.
TEST_F(ReadFaults, EveryOffsetEndsRightOrInTheErrorScreen) {
  const Outcome clean = Run({});
  ASSERT_EQ(clean.status, ExitQuit);
  int errorScreens = 0;
  for (std::size_t offset = 0; offset < file_.size(); ++offset) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    const auto at = static_cast<std::int64_t>(offset);
    const Outcome shortened = Run({Fault::Kind::Short, at});
    EXPECT_EQ(shortened.status, ExitQuit);
    EXPECT_EQ(shortened.frames, clean.frames);

    const Outcome failed = Run({Fault::Kind::Error, at});
    if (!Needed(offset)) {
      EXPECT_EQ(failed.status, ExitQuit);
      EXPECT_EQ(failed.frames, clean.frames);
      continue;
    }
    ++errorScreens;
    EXPECT_TRUE(ShowsErrorScreen(failed)) << failed.screen;
    EXPECT_TRUE(IsPrefix(failed.frames, clean.frames));
    // A failure in the index load draws over the screen the program found.
    EXPECT_EQ(failed.cleared, offset >= needed_[0].second);
  }
  EXPECT_GT(errorScreens, 0);
}

// Lines at the length limit and one past it, in the index and in an article.
TEST(LongLines, TheLimitIs32767Characters) {
  struct Case {
    const char* name;
    std::string file;
    int status;
    bool cleared;  // the session ended on a cleared screen, after the menu
  };
  const auto article = [](std::size_t length) {
    return e2e::BuildIssue({{"Long line", {std::string(length, 'a'), "after"}}});
  };
  const auto index = [](std::size_t length) {
    return std::string(length - 6, 'T') + " 00001\r\n\r\n";
  };
  const Case cases[] = {
      {"article line of 32767", article(32767), ExitQuit, true},
      {"article line of 32768", article(32768), ExitDamaged, true},
      // A title of 32761 characters loads; the menu window cannot fit it.
      {"index line of 32767", index(32767), ExitDamaged, true},
      {"index line of 32768", index(32768), ExitDamaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryNewsStore store(c.file);
    const Outcome o = RunSession(store, {std::string(keys::xterm::Enter), " ", std::string(keys::xterm::Esc)});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.cleared, c.cleared);
    if (c.status == ExitDamaged) {
      EXPECT_TRUE(ShowsErrorScreen(o)) << o.screen;
    }
  }
}

}  // namespace
}  // namespace qel
