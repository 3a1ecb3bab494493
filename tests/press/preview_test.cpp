// The headless reader behind qel-press preview, and the three forms it
// prints the screen in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "fixtures.h"
#include "press/issue/headless.h"
#include "press/cli/key_names.h"
#include "press/cli/screen_format.h"
#include "reader/reader.h"
#include "reader_texts.h"
#include "sample_issue.h"
#include "vterm_emulator.h"

namespace qel::press_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The status a headless run ends with when it has used up its keys while the reader still waits
// for more; the tests below compare run statuses against it.
constexpr int KeysRanOut = 129;

// Wraps the issue's bytes in an in-memory store, so the reader reads them as it would a data file.
// ParseKeys turns the space-separated key names, such as "Down Enter", into keys, and an empty
// string gives none, so the run shows only the first screen.
HeadlessRun Preview(const std::string& issue, const std::string& keys) {
  MemoryNewsStore store(issue);
  return RunHeadless(store, ParseKeys(keys));
}

// Columns run from 1 to ScreenColumns. Each cell's code page 437 character is turned into UTF-8 so
// that it can be matched against UTF-8 texts, which means a row with a multi-byte glyph is longer
// than ScreenColumns bytes.
std::string Row(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column) text += Cp437ToUtf8(screen.At(row, column).ch);
  return text;
}

TEST(Headless, RunsTheReaderWithTheKeysUntilTheyRunOut) {
  const std::string sample = SampleIssue();
  const HeadlessRun menu = Preview(sample, "");
  EXPECT_EQ(menu.status, KeysRanOut);
  EXPECT_THAT(Row(menu.screen, 1), HasSubstr(reader_texts::MenuTitle));
  // Cell 10,16 lies in the first title's menu line, and its background of 12 marks the highlight.
  EXPECT_EQ(menu.screen.At(10, 16).background, 12) << "the first title is highlighted";

  // Two Downs and an Enter open the third article, whose title heads row 2 while the paging prompt
  // fills the bottom row.
  const HeadlessRun third = Preview(sample, "Down Down Enter");
  EXPECT_EQ(third.status, KeysRanOut);
  EXPECT_THAT(Row(third.screen, 2), HasSubstr("Swarm Season -- notes by Ted Hollins"));
  EXPECT_THAT(Row(third.screen, 25), HasSubstr(reader_texts::PagingPrompt));

  // A lone Esc is decided once its delay has passed, here at once.
  const HeadlessRun quit = Preview(sample, "Down Esc");
  // On quitting, the reader leaves every row blank and its background 0; column 40 stands for the
  // row's middle.
  EXPECT_EQ(quit.status, ExitQuit);
  for (int row = 1; row <= ScreenRows; ++row) {
    EXPECT_EQ(Row(quit.screen, row), std::string(ScreenColumns, ' ')) << "row " << row;
    EXPECT_EQ(quit.screen.At(row, 40).background, 0) << "row " << row;
  }
}

TEST(Headless, ShowsTheErrorScreenWhereTheReaderDoes) {
  for (const fixtures::DamagedIssue& c : fixtures::DamagedIssues()) {
    // Only cases with bytes to read are run. A case that names keys gets a single Enter here
    // rather than its own keys.
    if (c.file.empty()) continue;
    SCOPED_TRACE(c.name);
    const HeadlessRun run = Preview(c.file, c.keys.empty() ? "" : "Enter");
    EXPECT_EQ(run.status, ExitDamaged);
    EXPECT_THAT(Row(run.screen, 11), HasSubstr(reader_texts::ErrorText));
  }
}

// The ANSI form drawn on a terminal emulator shows every cell of the model.
TEST(PreviewFormats, AnsiDrawsTheScreen) {
  // One Down moves the highlight, so the screen has more than one colour. Each row's line must end
  // with the reset "\x1b[0m", so its colours cannot spill into the next line. The line is fed
  // after a cursor move to that row's first column, so the emulator never relies on wrapping.
  // Ending with start equal to the size proves there are exactly ScreenRows lines and nothing
  // after the last newline.
  const Screen screen = Preview(SampleIssue(), "Down").screen;
  const std::string ansi = ScreenAsAnsi(screen);
  VtermEmulator vt(ScreenRows, ScreenColumns);
  std::size_t start = 0;
  for (int row = 1; row <= ScreenRows; ++row) {
    const std::size_t end = ansi.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = ansi.substr(start, end - start);
    EXPECT_TRUE(line.ends_with("\x1b[0m")) << "row " << row;
    vt.Feed("\x1b[" + std::to_string(row) + ";1H" + line);
    start = end + 1;
  }
  EXPECT_EQ(start, ansi.size());
  EXPECT_EQ(vt.DifferencesFrom(screen), "");
  EXPECT_EQ(vt.Text(), screen.Text());
}

// The exact VGA colours, written out here rather than taken from the code.
constexpr std::array<const char*, 16> Vga = {"#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA",
                                             "#AA5500", "#AAAAAA", "#555555", "#5555FF", "#55FF55", "#55FFFF",
                                             "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// One cell as read back out of the page: its glyph in UTF-8 with entities undone, and the two
// 7-character "#RRGGBB" colours of its span.
struct HtmlCell {
  std::string glyph;
  std::string color;
  std::string background;
};

// Reads one glyph at `at` and moves `at` past it. Any of the four entities is taken whole, so
// "&lt;x" gives "<" and moves on 4. Otherwise the lead byte gives the UTF-8 length: below 0x80 one
// byte, below 0xE0 two, below 0xF0 three, else four.
std::string Unescaped(const std::string& text, std::size_t& at) {
  for (const auto& [entity, ch] : {std::pair{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}}) {
    if (text.compare(at, std::string(entity).size(), entity) == 0) {
      at += std::string(entity).size();
      return ch;
    }
  }
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  at += size;
  return text.substr(at - size, size);
}

// The cells of one row as the page's spans give them.
std::vector<HtmlCell> Cells(const std::string& row) {
  // Every span opens with its colour and then its background, and each glyph up to its "</span>"
  // is a cell of those colours; the next search starts at that closing tag.
  std::vector<HtmlCell> cells;
  const std::string open = "<span style=\"color:";
  for (std::size_t at = row.find(open); at != std::string::npos; at = row.find(open, at)) {
    at += open.size();
    // The 7 characters are taken to be a "#RRGGBB" value.
    const std::string color = row.substr(at, 7);
    // Adding 11 steps past "background:" itself.
    at = row.find("background:", at) + 11;
    const std::string background = row.substr(at, 7);
    at = row.find('>', at) + 1;
    while (row.compare(at, 7, "</span>") != 0) cells.push_back({Unescaped(row, at), color, background});
  }
  return cells;
}

TEST(PreviewFormats, HtmlIsAGridOfCellsInVgaColours) {
  // The article's line holds each character the page must escape. Enter opens it, so those
  // characters are on screen.
  MemoryNewsStore store(fixtures::BuildIssue({{"Escapes", {"a < b & c > d \"e\""}}}));
  const Screen screen = RunHeadless(store, ParseKeys("Enter")).screen;
  const std::string html = ScreenAsHtml(screen);
  // The page must stand alone, with no links, scripts, style imports or fetched resources.
  for (const char* external : {"http", "src=", "url(", "<script", "<link", "@import"}) {
    EXPECT_THAT(html, Not(HasSubstr(external)));
  }
  // Each row is one div, in order, and it must parse to exactly ScreenColumns cells matching the
  // model cell for cell.
  std::size_t at = html.find("<div>");
  for (int row = 1; row <= ScreenRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = html.find("</div>", at);
    const std::vector<HtmlCell> cells = Cells(html.substr(at, end - at));
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(ScreenColumns));
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      const HtmlCell& shown = cells[column - 1];
      EXPECT_EQ(shown.glyph, Cp437ToUtf8(cell.ch)) << "column " << column;
      // A foreground can be any of the 16 colours (the low 4 bits), but a background is only one
      // of the first 8 (the low 3 bits).
      EXPECT_EQ(shown.color, Vga[cell.foreground & 15]) << "column " << column;
      EXPECT_EQ(shown.background, Vga[cell.background & 7]) << "column " << column;
    }
    at = html.find("<div>", end);
  }
  // There is no div after the last row.
  EXPECT_EQ(at, std::string::npos);
  EXPECT_THAT(html, HasSubstr("a &lt; b &amp; c &gt; d &quot;e&quot;"));
}

}  // namespace
}  // namespace qel::press_test
