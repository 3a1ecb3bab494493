// The preview of the sample issue against the real qel-reader on a
// pseudo-terminal: the same glyphs in the same colours.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "console/keys.h"
#include "press/cli/commands.h"
#include "press/cli/keys.h"
#include "pty_session.h"
#include "reader_texts.h"
#include "sample_issue.h"
#include "vterm_emulator.h"

namespace qel::press_test {
namespace {

// Esc as a terminal sends it, used below to leave a page, clear the finish prompt and quit.
const std::string Esc(keys::xterm::Esc);

// Preview runs the tool in this process with empty input and output that is not a terminal. A
// nonzero status fails the test, but its output is still returned.
std::string Preview(const std::string& file, const std::string& keys, const std::string& format) {
  std::istringstream in;
  std::ostringstream out, err;
  PressIo io{in, out, err, false, false, std::nullopt};
  EXPECT_EQ(RunPress({"preview", file, "--keys", keys, "--format", format}, io), 0) << err.str();
  return out.str();
}

// The ANSI preview drawn on an emulator of its own, row by row.
void Draw(VtermEmulator& vt, const std::string& ansi) {
  // Each line is put at column 1 of its own row by a cursor move, counting rows from 1. A line's
  // length therefore cannot shift the rows below it.
  std::istringstream rows(ansi);
  int row = 1;
  for (std::string line; std::getline(rows, line); ++row) vt.Feed("\x1b[" + std::to_string(row) + ";1H" + line);
}

// Every cell alike; a blank shows no foreground.
std::string Differences(const VtermEmulator& terminal, const VtermEmulator& preview) {
  std::string report;
  // The whole 25 by 80 grid is walked. Each differing cell is added as "(row,column)", so an empty
  // report means both screens match.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto a = terminal.CellAt(row, column);
      const auto b = preview.CellAt(row, column);
      if (a.ch == b.ch && a.background == b.background && (a.ch == U' ' || a.foreground == b.foreground)) continue;
      report += "(" + std::to_string(row) + "," + std::to_string(column) + ") ";
    }
  }
  return report;
}

void ExpectTheSameScreen(const PtySession& session, const std::string& file, const std::string& keys) {
  SCOPED_TRACE("keys: " + keys);
  // The text preview equals the terminal's screen text plus one final newline.
  EXPECT_EQ(Preview(file, keys, "text"), session.screen().Text() + "\n");
  VtermEmulator preview(25, 80);
  Draw(preview, Preview(file, keys, "ansi"));
  EXPECT_EQ(Differences(session.screen(), preview), "");
}

TEST(PreviewOnTheTerminal, ShowsWhatTheReaderShows) {
  TempDir dir;
  dir.Write("NEWS0001.QEL", SampleIssue());
  const std::string file = dir.Path().string() + "/NEWS0001.QEL";
  PtySession session(dir);
  // Eight titles: the menu window's bottom row is row 18.
  ASSERT_TRUE(session.WaitFor([](const VtermEmulator& vt) { return vt.Row(18).find("▄") != std::string::npos; }));
  // Settling lets the reader's output stop before the screens are compared.
  session.Settle();
  ExpectTheSameScreen(session, file, "");

  const std::string keys = "Down Down Enter";
  // The same parser that reads --keys gives the bytes sent, so the terminal and the preview see
  // identical keys.
  for (const std::string& key : ParseKeys(keys)) session.Send(key);
  ASSERT_TRUE(session.WaitForText(25, reader_texts::PagingPrompt));
  session.Settle();
  ExpectTheSameScreen(session, file, keys);

  // Esc on a page goes to the finish prompt, and Esc there acts as any key, clearing row 25. A
  // third Esc from the menu ends the reader with status 0.
  session.Send(Esc);
  ASSERT_TRUE(session.WaitForText(25, reader_texts::FinishPrompt));
  session.Send(Esc);
  ASSERT_TRUE(session.WaitFor([](const VtermEmulator& vt) { return vt.Row(25) == std::string(80, ' '); }));
  session.Send(Esc);
  EXPECT_EQ(session.WaitExit(), 0);
}

}  // namespace
}  // namespace qel::press_test
