/*
 * Drives a Console over a FakeTerminal and checks what a real terminal would show by feeding the
 * written bytes to a VtermEmulator. The FakeTerminal records each write and each wait with its
 * timeout, so a test can tell a non-blocking poll (0 ms) from a sleep (-1) or an Esc-delay wait.
 * It can also type bytes at set times, resize, resume, signal or hang up. Console keeps drawing in
 * its model and sends it as a frame when a poll finds no key. The tests pin when frames go out,
 * how keys queue, the notice for a wrong size, where Finish leaves the cursor, and how signals end
 * the program.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "fake_terminal.h"
#include "vterm_emulator.h"

namespace qel {
namespace {

using Kind = TerminalEvent::Kind;
// The form a key with no character takes on the way out of Console: a NUL byte, then a code byte.
const std::string Up{'\0', 'H'};

// What a real 80x25 terminal shows after the bytes written so far.
std::string Shown(const FakeTerminal& terminal, std::size_t firstWrite = 0) {
  // A fresh emulator of the fixed screen size, so output from firstWrite on reads as if drawn on a
  // blank terminal; passing an earlier write count shows only what came after it.
  VtermEmulator emulator(ScreenRows, ScreenColumns);
  emulator.Feed(terminal.OutputFrom(firstWrite));
  return emulator.Text();
}

// Polls like the reader's wait loops: until a key comes, or "" when a
// thousand polls bring none, so that a console that never decides fails
// its test instead of hanging it.
std::string WaitForKey(Console& console) {
  // The bound only stops a hang: the fake terminal's waits move its clock to the next typed byte,
  // so even a key typed at 60000 ms comes within a few polls.
  for (int polls = 0; polls < 1000; ++polls) {
    if (std::string key = console.PollKey(); !key.empty()) return key;
  }
  return "";
}

// With nothing typed, PollKey waits once with a 0 ms timeout, so a caller drawing between polls
// never blocks, and the pending frame is written on that poll.
TEST(Console, PollKeyWithNoKeyReturnsAtOnceAndShowsTheFrame) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  console.Write("Hello");
  EXPECT_EQ(console.PollKey(), "");
  ASSERT_EQ(terminal.Waits().size(), 1u);
  EXPECT_EQ(terminal.Waits()[0].timeoutMs, 0);
  EXPECT_EQ(Shown(terminal).substr(0, 5), "Hello");
}

// Several keys read in one go queue inside Console and come out on the next polls in typing order.
TEST(Console, KeysTypedInARowComeOutInOrderWithoutAFrameBetween) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  console.Write("Hello");
  terminal.Type("a\x1b[A\r");
  EXPECT_EQ(console.PollKey(), "a");
  EXPECT_EQ(console.PollKey(), Up);
  EXPECT_EQ(console.PollKey(), "\r");
  // The "Hello" frame is still unsent, because a frame goes out only on a poll that finds no key
  // waiting.
  EXPECT_TRUE(terminal.Writes().empty());
  EXPECT_EQ(console.PollKey(), "");
}

// Two polls with no key between them make a wait loop: the first uses 0 ms and sends the frame,
// the second sleeps with -1 until the key at 60000 ms. writesBefore proves the frame was flushed
// before the sleep, and it is the only frame written.
TEST(Console, WaitLoopSendsTheFrameOnceThenSleeps) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  console.Write("Hello");
  terminal.TypeAt(60'000, "x");
  EXPECT_EQ(WaitForKey(console), "x");
  ASSERT_EQ(terminal.Waits().size(), 2u);
  EXPECT_EQ(terminal.Waits()[0].timeoutMs, 0);
  EXPECT_EQ(terminal.Waits()[1].timeoutMs, -1);
  EXPECT_EQ(terminal.Waits()[1].writesBefore, 1u);  // the frame went out before the sleep
  EXPECT_EQ(terminal.Writes().size(), 1u);
}

// A poll after each Write always waits 0 ms and never sleeps, and each poll sends its own frame,
// giving three writes for three draws.
TEST(Console, DrawingBetweenPollsIsNoWaitLoop) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  for (const char* text : {"a", "b", "c"}) {
    console.Write(text);
    EXPECT_EQ(console.PollKey(), "");
  }
  for (const FakeTerminal::WaitCall& wait : terminal.Waits()) EXPECT_EQ(wait.timeoutMs, 0);
  EXPECT_EQ(terminal.Writes().size(), 3u);
}

// A lone ESC may still start a sequence, so the second wait is bounded by EscDelayMs instead of
// -1. When that wait times out, the clock stands exactly at the delay and the ESC is delivered as
// Esc.
TEST(Console, LoneEscBecomesEscAfterTheDelay) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  terminal.Type("\x1b");
  EXPECT_EQ(WaitForKey(console), "\x1b");
  ASSERT_EQ(terminal.Waits().size(), 2u);
  EXPECT_EQ(terminal.Waits()[1].timeoutMs, KeyDecoder::EscDelayMs);
  EXPECT_EQ(terminal.NowMs(), KeyDecoder::EscDelayMs);
}

// The bytes of CSI A arrive 10 ms apart, each inside the Esc delay, and still join into one Up
// key.
TEST(Console, SequenceSplitAcrossReadsIsOneKey) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  terminal.Type("\x1b");
  terminal.TypeAt(10, "[");
  terminal.TypeAt(20, "A");
  EXPECT_EQ(WaitForKey(console), Up);
}

// A flags reply (CSI ? … u) before the attributes reply (CSI ? … c) means the terminal has the
// keyboard protocol, so it is pushed. A second pair of replies must not push it again.
TEST(Console, KeyboardProtocolIsPushedOnceWhenTheTerminalHasIt) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  terminal.Type("\x1b[?0u\x1b[?62c");
  terminal.Type("\x1b[?1u\x1b[?62cz");
  EXPECT_EQ(WaitForKey(console), "z");
  EXPECT_EQ(terminal.KeyboardPushes(), 1);
}

// An attributes reply with no flags reply before it means the protocol is absent, so nothing is
// pushed.
TEST(Console, NoPushWithoutTheProtocol) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  terminal.Type("\x1b[?62;22cz");
  EXPECT_EQ(WaitForKey(console), "z");
  EXPECT_EQ(terminal.KeyboardPushes(), 0);
}

// Finish moves the cursor from the attention place (7,12) to where the ProgramEnd puts it, always
// column 1, and erases from there unless the end says not to. With only a status, the cursor goes
// below the screen. On 25 rows that takes a line feed from the last row, which scrolls row 1 away;
// on 30 rows it lands on row 26 with no scroll. On a 70x20 terminal the notice is up, and the
// cursor ends at row 3 under it.
TEST(Console, TerminalCursorRestsAtTheAttentionPlaceThenWhereTheEndLeavesIt) {
  struct Case {
    const char* name;
    ProgramEnd end;
    int rows, columns;  // the terminal's
    int row;            // the cursor's at the end, always in column 1
    bool scrolled;      // a line feed from the last row moved everything up
    bool erased = true;  // from the cursor on, the earlier text is erased
  };
  const Case cases[] = {
      {"at a place", ProgramEnd{1, 13, 1}, 25, 80, 13, false},
      {"at a place, nothing erased", ProgramEnd{0, 13, 1, false}, 25, 80, 13, false, false},
      {"below the screen", ProgramEnd{128 + SIGTERM}, 25, 80, 25, true},
      {"below the screen of a taller terminal", ProgramEnd{128 + SIGTERM}, 30, 80, 26, false},
      {"under the notice", ProgramEnd{0, 1, 1}, 20, 70, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal(c.rows, c.columns);
    Console console(terminal, ColorMode::Ansi16);
    console.Locate(1, 75);
    console.Write("123456");  // the model's cursor is past the end of row 1
    console.SetAttention(7, 12);
    EXPECT_EQ(console.PollKey(), "");
    VtermEmulator emulator(c.rows, c.columns);
    // Every row first holds "earlier text", standing for what the shell showed, so the checks
    // below can tell which rows Finish erased.
    for (int row = 1; row <= c.rows; ++row) emulator.Feed("\x1b[" + std::to_string(row) + ";1Hearlier text");
    emulator.Feed(terminal.Output());
    if (c.rows == ScreenRows) {
      EXPECT_EQ(emulator.CursorRow(), 7);
      EXPECT_EQ(emulator.CursorColumn(), 12);
    }

    const std::size_t writes = terminal.Writes().size();
    console.Finish(c.end);
    emulator.Feed(terminal.OutputFrom(writes));
    EXPECT_EQ(emulator.CursorRow(), c.row);
    EXPECT_EQ(emulator.CursorColumn(), 1);
    // Whatever the end, Finish leaves the model's cursor at PastEndColumn.
    EXPECT_EQ(console.screen().CursorColumn(), PastEndColumn);
    if (c.rows == ScreenRows) {
      EXPECT_EQ(emulator.Row(1).find("123456") == std::string::npos, c.scrolled);
    }
    for (int row = c.row; row <= c.rows; ++row) {
      // rfind at offset 0 is a starts-with test: the rows from the cursor down keep the earlier
      // text only when nothing was erased.
      EXPECT_EQ(emulator.Row(row).rfind("earlier text", 0) == 0, !c.erased) << "row " << row;
      if (c.erased) {
        // Erased cells carry the terminal's default background (-1), not the program's black, so
        // the shell goes on in its own colours.
        EXPECT_EQ(emulator.CellAt(row, 1).background, -1) << "row " << row;
      }
    }
  }
}

// SetAttention(0, 0) clears the attention place, so the cursor shows at the model's cursor: after
// writing "ab" at (4,9), that is column 11.
TEST(Console, WithoutAttentionTheCursorRestsAtTheModels) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  console.Locate(4, 9);
  console.Write("ab");
  console.SetAttention(7, 12);
  console.SetAttention(0, 0);
  EXPECT_EQ(console.PollKey(), "");
  VtermEmulator emulator(ScreenRows, ScreenColumns);
  emulator.Feed(terminal.Output());
  EXPECT_EQ(emulator.CursorRow(), 4);
  EXPECT_EQ(emulator.CursorColumn(), 11);
}

// On a terminal smaller than 80x25, frames give way to a notice with the terminal's size, keys
// still come through, and drawing goes on in the model alone. Back at 80x25 the whole model is
// repainted, so the emulator matches it with no trace of the notice.
TEST(Console, SmallTerminalShowsTheNoticeKeysActAndLargeAgainRepaints) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  console.Write("Hello");
  EXPECT_EQ(console.PollKey(), "");

  terminal.Resize(20, 70);
  console.Write(" world");
  EXPECT_EQ(console.PollKey(), "");
  std::string notice = Shown(terminal);
  // Offset 81 is the start of the second row, since each row in Text() takes 81 characters.
  EXPECT_EQ(notice.substr(0, 35), "qel-reader needs an 80x25 terminal;");
  EXPECT_EQ(notice.substr(81, 18), "this one is 70x20.");

  std::size_t whileSmall = terminal.Writes().size();
  terminal.Type("q");
  EXPECT_EQ(console.PollKey(), "q");
  console.Write("!");
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_EQ(terminal.Writes().size(), whileSmall);  // no frame while small

  terminal.Resize(25, 80);
  terminal.Type("k");
  EXPECT_EQ(WaitForKey(console), "k");
  VtermEmulator emulator(ScreenRows, ScreenColumns);
  emulator.Feed(terminal.Output());
  EXPECT_EQ(emulator.DifferencesFrom(console.screen()), "");
  EXPECT_EQ(emulator.Text().substr(0, 13), "Hello world! ");
  EXPECT_EQ(emulator.Text().find("this one"), std::string::npos);
}

// Each resize to another wrong size redraws the notice with the new size. "Hello" never shows,
// because no frame is sent while the size is wrong.
TEST(Console, NoticeFollowsEachNewSize) {
  FakeTerminal terminal(24, 100);
  Console console(terminal, ColorMode::Ansi16);
  console.Write("Hello");
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_NE(terminal.Output().find("this one is 100x24."), std::string::npos);
  terminal.Resize(25, 79);
  terminal.Type("k");
  EXPECT_EQ(WaitForKey(console), "k");
  EXPECT_NE(terminal.Output().find("this one is 79x25."), std::string::npos);
  EXPECT_EQ(terminal.Output().find("Hello"), std::string::npos);
}

// A size of 0x0, that is unknown, is not treated as too small: frames go out as usual.
TEST(Console, TerminalOfUnknownSizeGetsFrames) {
  FakeTerminal terminal(0, 0);
  Console console(terminal, ColorMode::Ansi16);
  console.Write("Hello");
  EXPECT_EQ(console.PollKey(), "");
  EXPECT_EQ(Shown(terminal).substr(0, 5), "Hello");
}

// After Resume, the next frame repaints every cell the model knows, colours included. An emulator
// fed only that output therefore matches the model.
TEST(Console, ResumeRepaintsEverythingTheModelKnows) {
  FakeTerminal terminal;
  Console console(terminal, ColorMode::Ansi16);
  console.SetColor(14, 1);
  console.Locate(10, 20);
  console.Write("Hello");
  EXPECT_EQ(console.PollKey(), "");
  std::size_t before = terminal.Writes().size();
  terminal.Resume();
  terminal.Type("k");
  EXPECT_EQ(WaitForKey(console), "k");
  VtermEmulator fresh(ScreenRows, ScreenColumns);  // as if the shell had scrolled it all away
  fresh.Feed(terminal.OutputFrom(before));
  EXPECT_EQ(fresh.DifferencesFrom(console.screen()), "");
}

// Each signal ends the program with status 128 plus its number, and a hang-up with 129. The key
// typed before the end is still handed out first; the end comes as a ProgramEnd thrown from a
// later poll.
TEST(Console, SignalsAndHangUpEndTheProgram) {
  struct End {
    int signal;  // 0: the terminal hangs up
    int status;
  };
  for (End end : {End{SIGTERM, 143}, End{SIGHUP, 129}, End{SIGINT, 130}, End{SIGQUIT, 131}, End{0, 129}}) {
    FakeTerminal terminal;
    Console console(terminal, ColorMode::Ansi16);
    terminal.Type("k");
    end.signal ? terminal.Signal(end.signal) : terminal.HangUp();
    EXPECT_EQ(console.PollKey(), "k");
    try {
      WaitForKey(console);
      ADD_FAILURE() << "no end for signal " << end.signal;
    } catch (const ProgramEnd& programEnd) {
      EXPECT_EQ(programEnd.status, end.status) << "signal " << end.signal;
    }
  }
}

}  // namespace
}  // namespace qel
