// The reader driven with no terminal says where it waits and where its key
// targets stand, and a copy taken at any wait goes on as the reader itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "fixtures.h"
#include "press/issue/headless.h"
#include "reader/reader.h"

namespace qel::press_test {
namespace {

using Kind = ReaderPlace::Kind;

// Five lines (no page break), fifty (breaks after pages 1 and 2) and
// twenty (the marker is the 21st line read, so the page waits, then ends).
std::string ThreeArticles() {
  return fixtures::BuildIssue({{"Short", fixtures::NumberedLines(5)},
                               {"Long one", fixtures::NumberedLines(50)},
                               {"Twenty", fixtures::NumberedLines(20)}});
}

std::string RowText(const Screen& screen, const ScreenSpan& span) {
  std::string text;
  for (int column = span.from; column <= span.to; ++column) text += static_cast<char>(screen.At(span.row, column).ch);
  return text;
}

// What the screen shows must be what the reader says.
void ExpectScreenFits(const HeadlessReader& reader) {
  const Screen& screen = reader.screen();
  const ReaderPlace& place = reader.place();
  const ArticleIndex& index = reader.reader().index();
  if (place.kind == Kind::Menu) {
    for (int title = 1; title <= index.articleCount; ++title) {
      const ScreenSpan span = reader.reader().TitleSpan(title);
      EXPECT_EQ(RowText(screen, span), index.titles[static_cast<std::size_t>(title)]);
      // The highlight is bright white on red, every other title light red on black.
      EXPECT_EQ(screen.At(span.row, span.from).background, title == place.highlight ? 12 : 0) << title;
    }
  }
  if (place.kind == Kind::Page) {
    EXPECT_EQ(RowText(screen, reader.reader().EscapeSpan()), "ESC");
  }
  const std::string prompt = RowText(screen, {ScreenRows, 1, ScreenColumns});
  EXPECT_EQ(prompt.find(FinishPrompt) != std::string::npos, place.kind == Kind::Finish) << prompt;
}

TEST(HeadlessReader, SaysWhereItWaitsAfterEachKey) {
  struct Step {
    std::string key;
    ReaderPlace place;
  };
  const std::vector<Step> steps = {
      {std::string(keys::Down), {Kind::Menu, 0, 0, 2}},
      {"\r", {Kind::Page, 2, 1, 0}},
      {" ", {Kind::Page, 2, 2, 0}},
      {std::string(keys::Left), {Kind::Finish, 2, 0, 0}},  // a two-character key turns the page too
      {"x", {Kind::Menu, 0, 0, 2}},                        // back on the article just read
      {"8", {Kind::Menu, 0, 0, 1}},
      {"\r", {Kind::Finish, 1, 0, 0}},                     // five lines: no page break
      {std::string(keys::Esc), {Kind::Menu, 0, 0, 1}},     // Esc at the finish prompt is any key
      {std::string(keys::End), {Kind::Menu, 0, 0, 3}},
      {"\r", {Kind::Page, 3, 1, 0}},                       // twenty lines fill the page with the marker
      {"q", {Kind::Finish, 3, 0, 0}},
      {" ", {Kind::Menu, 0, 0, 3}},
      {"\r", {Kind::Page, 3, 1, 0}},
      {std::string(keys::Esc), {Kind::Finish, 3, 0, 0}},
      {" ", {Kind::Menu, 0, 0, 3}},
      {"2", {Kind::Menu, 0, 0, 1}},                        // Down from the last title goes round
      {"\r", {Kind::Finish, 1, 0, 0}},
      {" ", {Kind::Menu, 0, 0, 1}},
      {"\r", {Kind::Finish, 1, 0, 0}},
  };
  MemoryNewsStore store(ThreeArticles());
  HeadlessReader reader(store);
  ASSERT_FALSE(reader.end());
  EXPECT_EQ(reader.place(), (ReaderPlace{Kind::Menu, 0, 0, 1}));
  ExpectScreenFits(reader);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    SCOPED_TRACE("step " + std::to_string(k + 1));
    reader.Press(steps[k].key);
    ASSERT_FALSE(reader.end());
    EXPECT_EQ(reader.place(), steps[k].place);
    ExpectScreenFits(reader);
  }
  reader.Press(" ");
  reader.Press(std::string(keys::Esc));
  ASSERT_TRUE(reader.end());
  EXPECT_EQ(reader.end()->status, ExitQuit);
  EXPECT_EQ(reader.place().kind, Kind::Cleared);
}

TEST(HeadlessReader, SaysWhenItReachedTheErrorScreen) {
  // The second article has no end marker before the end of the file.
  std::string issue = fixtures::BuildIssue({{"Fine", fixtures::NumberedLines(3)}, {"Cut", fixtures::NumberedLines(30)}});
  issue.resize(issue.size() - 5);
  MemoryNewsStore store(issue);
  HeadlessReader reader(store);
  reader.Press(std::string(keys::End));
  reader.Press("\r");  // the first page shows, and the reader waits
  ASSERT_FALSE(reader.end());
  reader.Press(" ");
  ASSERT_TRUE(reader.end());
  EXPECT_EQ(reader.end()->status, ExitDamaged);
  EXPECT_EQ(reader.place().kind, Kind::Damaged);

  MemoryNewsStore nothing("");
  const HeadlessReader none(nothing);
  ASSERT_TRUE(none.end());
  EXPECT_EQ(none.place().kind, Kind::Damaged);
}

// Keys from the start; the reader must still wait after each.
HeadlessReader After(NewsStore& store, const std::vector<std::string>& keys) {
  HeadlessReader reader(store);
  for (const std::string& key : keys) reader.Press(key);
  return reader;
}

void ExpectSame(const HeadlessReader& a, const HeadlessReader& b, const std::string& where) {
  EXPECT_EQ(a.place(), b.place()) << where;
  EXPECT_EQ(a.screen().Text(), b.screen().Text()) << where;
  EXPECT_TRUE(a.screen() == b.screen()) << where;
  EXPECT_EQ(a.end().has_value(), b.end().has_value()) << where;
}

// A copy taken at each wait of a path through the issue goes on as a
// reader given the same keys from the start, and the original, taken on
// by other keys, is untouched by the copy.
TEST(HeadlessReader, ACopyAtAnyWaitGoesOnAsTheReaderItself) {
  const std::vector<std::string> path = {"2", "\r", " ", " ", " ", "\r", "\x1b", " ", "1", "\r", " ", " "};
  const std::vector<std::string> copyTail = {" ", "\r", " ", " "};
  const std::vector<std::string> ownTail = {"7", "\r", std::string(keys::Up), "\r"};
  MemoryNewsStore store(ThreeArticles());
  for (std::size_t cut = 0; cut <= path.size(); ++cut) {
    HeadlessReader original = After(store, {path.begin(), path.begin() + static_cast<std::ptrdiff_t>(cut)});
    HeadlessReader copy(original);
    const std::string where = "copied after " + std::to_string(cut) + " keys";
    ExpectSame(copy, original, where);
    std::vector<std::string> copyKeys(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(cut));
    std::vector<std::string> ownKeys = copyKeys;
    for (std::size_t k = 0; k < copyTail.size(); ++k) {
      copy.Press(copyTail[k]);
      copyKeys.push_back(copyTail[k]);
      original.Press(ownTail[k]);
      ownKeys.push_back(ownTail[k]);
      ExpectSame(copy, After(store, copyKeys), where + ", copy");
      ExpectSame(original, After(store, ownKeys), where + ", original");
    }
  }
}

}  // namespace
}  // namespace qel::press_test
