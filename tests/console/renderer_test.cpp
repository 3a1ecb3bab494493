/*
 * Tests Renderer, which turns what changed in a Screen model since its last frame into one frame
 * of terminal bytes. Each frame is wrapped in synchronized-update marks (mode 2026), and nothing
 * changed gives "". Exact-byte cases pin its choice among cursor moves, SGR colour changes, erases
 * and line feeds for each kind of TerminalTraits. RoundTrip feeds random runs to a libvterm
 * emulator and checks after each frame that the terminal matches the model. Byte-count tests keep
 * common frames near a minimum worked out by hand. Invalidate covers repainting after something
 * else drew; LastFrame covers what is left for the shell.
 */
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "vterm_emulator.h"

namespace qel {
namespace {

// With autowrap off, writing into the last column never wraps onto the next row.
constexpr std::string_view kAutowrapOff = "\x1b[?7l";

// Begin and end of a synchronized update, eight bytes each, sixteen per frame.
std::string Framed(std::string_view body) { return "\x1b[?2026h" + std::string(body) + "\x1b[?2026l"; }

void LocateWrite(Screen& s, int row, int column, std::string_view text) {
  s.Locate(row, column);
  s.Write(text);
}

// Terminals as the renderer may see them.
constexpr TerminalTraits Bce{ColorMode::Ansi16, true};
// bce means erasing paints in the current background. The renderer may then erase a run of blanks
// with ECH; without it, the blanks are written out.
constexpr TerminalTraits NoBce{ColorMode::Ansi16, false};
constexpr TerminalTraits TrueBce{ColorMode::TrueColor, true};
// How a '\n' reaches the terminal. Raw: LF alone, so CR LF starts the next row. AddsReturn: the
// tty turns each LF into CR LF, so LF alone does.
constexpr TerminalTraits RawLineFeed{ColorMode::Ansi16, true, LineFeed::Raw};
constexpr TerminalTraits TtyAddsReturn{ColorMode::Ansi16, true, LineFeed::AddsReturn};

// One exact-bytes case: the traits, the change made to the model after the first frame, where the
// cursor must rest, and the frame body without its update marks (empty means no frame at all).
struct BytesCase {
  std::string_view name;
  TerminalTraits traits;
  std::function<void(Screen&)> change;
  int row, column;  // where the terminal's cursor is to rest
  std::string body;
};

// Each case starts from a terminal that shows a screen cleared in light grey
// on black, with its cursor at row 1, column 1.
TEST(Renderer, ExactBytesOfSmallChanges) {
  const BytesCase cases[] = {
      {"nothing changed gives no frame at all", Bce, [](Screen&) {}, 1, 1, ""},
      {"one cell", Bce, [](Screen& s) { LocateWrite(s, 5, 10, "x"); }, 1, 1, "\x1b[5;10Hx\x1b[H"},
      {"adjacent cells need no move", Bce, [](Screen& s) { LocateWrite(s, 5, 10, "xyz"); }, 1, 1,
       "\x1b[5;10Hxyz\x1b[H"},
      {"a one-cell gap is written again rather than skipped", Bce,
       [](Screen& s) {
         LocateWrite(s, 5, 10, "x");
         LocateWrite(s, 5, 12, "y");
       },
       1, 1, "\x1b[5;10Hx y\x1b[H"},
      {"a longer gap is skipped", Bce,
       [](Screen& s) {
         // The gap here is 9 cells: CUF 9 (four bytes) costs less than rewriting them.
         LocateWrite(s, 5, 10, "x");
         LocateWrite(s, 5, 20, "y");
       },
       1, 1, "\x1b[5;10Hx\x1b[9Cy\x1b[H"},
      {"from column 80 to the next row: a row down and CR", Bce,
       [](Screen& s) { LocateWrite(s, 15, 80, "x"); s.Write("y"); }, 1, 1, "\x1b[15;80Hx\x1b[B\ry\x1b[H"},
      {"the cursor left where asked", Bce, [](Screen&) {}, 10, 20, "\x1b[10;20H"},
      {"the cursor moved on by writing a blank again", Bce,
       [](Screen& s) { LocateWrite(s, 5, 10, "x"); }, 5, 12, "\x1b[5;10Hx "},
      {"past the end of the row rests on column 80", Bce, [](Screen&) {}, 3, 81, "\x1b[3;80H"},
      {"a bell", Bce, [](Screen& s) { s.Write("\a\a"); }, 1, 1, "\a\a"},
      {"both colours in one SGR", Bce,
       [](Screen& s) {
         // Colours are PC numbers, not SGR ones: foreground 14 goes out as 93 and background 1 as
         // 44, together in one SGR.
         s.SetColor(14, 1);
         LocateWrite(s, 5, 10, "x");
       },
       1, 1, "\x1b[5;10H\x1b[93;44mx\x1b[H"},
      {"only the colour that changes; background 12 shows as red", Bce,
       [](Screen& s) {
         // The foreground is already 7, so only the background goes out, sent as plain red (41).
         s.SetColor(7, 12);
         LocateWrite(s, 5, 10, "x");
       },
       1, 1, "\x1b[5;10H\x1b[41mx\x1b[H"},
      {"foregrounds 16-31 blink", Bce,
       [](Screen& s) {
         // Foreground 20 is 4 with blink: SGR 31 plus 5. Going back to 4 ends the blink with 25
         // alone.
         s.SetColor(20, 0);
         LocateWrite(s, 5, 10, "x");
         s.SetColor(4, 0);
         s.Write("y");
       },
       1, 1, "\x1b[5;10H\x1b[31;5mx\x1b[25my\x1b[H"},
      {"a reset and both colours is shorter than ending the blink with 25", Bce,
       [](Screen& s) {
         // From blinking 20 to 15 on 1, "0;97;44" (seven bytes) beats "25;97;44" (eight bytes).
         s.SetColor(20, 0);
         LocateWrite(s, 5, 10, "x");
         s.SetColor(15, 1);
         s.Write("y");
       },
       1, 1, "\x1b[5;10H\x1b[31;5mx\x1b[0;97;44my\x1b[H"},
      {"a blank needs only its background", Bce,
       [](Screen& s) {
         // Only a blank's background shows, so its foreground is not sent.
         s.SetColor(14, 1);
         LocateWrite(s, 5, 10, " ");
       },
       1, 1, "\x1b[5;10H\x1b[44m \x1b[H"},
      {"a blank before a glyph sets the glyph's colours too", Bce,
       [](Screen& s) {
         s.SetColor(1, 7);
         LocateWrite(s, 5, 10, " x");
       },
       1, 1, "\x1b[5;10H\x1b[34;47m x\x1b[H"},
      {"a row of blanks is erased, never past column 80", Bce,
       [](Screen& s) {
         // Eighty blue blanks become one ECH (CSI 80 X) after a CUP that gives the row alone, the
         // column defaulting to 1.
         s.SetColor(7, 1);
         LocateWrite(s, 5, 1, std::string(80, ' '));
       },
       1, 1, "\x1b[5H\x1b[44m\x1b[80X\x1b[H"},
      {"glyphs in UTF-8", Bce, [](Screen& s) { LocateWrite(s, 2, 1, "\xc4\xdb\x01"); }, 1, 1,
       "\x1b[B\xe2\x94\x80\xe2\x96\x88\xe2\x98\xba\x1b[H"},
      {"exact VGA colours", TrueBce,
       [](Screen& s) {
         // TrueColor sends the exact VGA palette as 24-bit RGB, foreground and background in one
         // SGR.
         s.SetColor(14, 1);
         LocateWrite(s, 5, 10, "x");
       },
       1, 1, "\x1b[5;10H\x1b[38;2;255;255;85;48;2;0;0;170mx\x1b[H"},
      {"without bce a row of blanks is written as blanks", NoBce,
       [](Screen& s) {
         s.SetColor(7, 1);
         LocateWrite(s, 5, 1, std::string(80, ' '));
       },
       1, 1, "\x1b[5H\x1b[44m" + std::string(80, ' ') + "\x1b[H"},
      {"a raw line feed: CR LF to the next row", RawLineFeed,
       [](Screen& s) { LocateWrite(s, 15, 80, "x"); s.Write("y"); }, 1, 1, "\x1b[15;80Hx\r\ny\x1b[H"},
      {"a tty that adds the CR: LF alone", TtyAddsReturn,
       [](Screen& s) { LocateWrite(s, 15, 80, "x"); s.Write("y"); }, 1, 1, "\x1b[15;80Hx\ny\x1b[H"},
      {"two rows down by line feeds", RawLineFeed,
       [](Screen& s) {
         // From (5,11) to (7,1), CR LF LF takes three bytes, one fewer than CUP to row 7.
         LocateWrite(s, 5, 10, "x");
         LocateWrite(s, 7, 1, "y");
       },
       1, 1, "\x1b[5;10Hx\r\n\ny\x1b[H"},
      {"two added CRs cost as much as CUP, which wins", TtyAddsReturn,
       [](Screen& s) {
         // Through a tty that adds CRs, two LFs become four bytes on the wire, the same as CUP's
         // four, and CUP takes the tie.
         LocateWrite(s, 5, 10, "x");
         LocateWrite(s, 7, 1, "y");
       },
       1, 1, "\x1b[5;10Hx\x1b[7Hy\x1b[H"},
      {"a line feed only to column 1", RawLineFeed,
       [](Screen& s) {
         // Rows are drawn top to bottom whatever the write order, so row 4 comes first. From
         // (5,11), a row down and a column back reach (6,10), because a line feed would land only
         // in column 1.
         LocateWrite(s, 5, 10, "x");
         LocateWrite(s, 6, 10, "y");
         LocateWrite(s, 4, 1, "z");
       },
       1, 1, "\x1b[4Hz\x1b[5;10Hx\x1b[B\x1b[Dy\x1b[H"},
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cleared screen is sent first, so the second frame holds only the change.
    Screen screen;
    screen.Clear();
    Renderer renderer(c.traits);
    renderer.Frame(screen, 1, 1);
    c.change(screen);
    EXPECT_EQ(renderer.Frame(screen, c.row, c.column), c.body.empty() ? "" : Framed(c.body));
  }
}

// The first frame cannot know the terminal's attributes, so it resets and sets both colours. Cells
// never written, here all but (3,3), are left as the terminal has them.
TEST(Renderer, FirstFrameSetsEveryAttributeAndPaintsOnlyKnownCells) {
  Screen screen;
  LocateWrite(screen, 3, 3, "x");
  Renderer renderer(Bce);
  EXPECT_EQ(renderer.Frame(screen, 1, 1), Framed("\x1b[3;3H\x1b[0;37;40mx\x1b[H"));
  // mlterm ignores a 24-bit colour after another parameter: the reset goes alone.
  Renderer trueColor(TrueBce);
  EXPECT_EQ(trueColor.Frame(screen, 1, 1),
            Framed("\x1b[3;3H\x1b[0m\x1b[38;2;170;170;170;48;2;0;0;0mx\x1b[H"));
}

// After Esc the terminal's cursor sits on the cleared screen, drawn in the
// cell's colours by some terminals: every blank must carry light grey, not
// the foreground last used.
TEST(Renderer, LastFrameGivesBlanksTheirForeground) {
  for (const TerminalTraits& traits : {NoBce, Bce}) {
    Screen screen;
    screen.SetColor(14, 1);
    screen.Clear();
    screen.Write("menu");
    VtermEmulator terminal(25, 80);
    Renderer renderer(traits);
    terminal.Feed(renderer.Frame(screen, 1, 1));
    // Back to 7 on 0 and cleared. The blanks shown under foreground 14 now differ only in a colour
    // Frame never sends for blanks, which is why LastFrame has to repaint them.
    screen.SetColor(7, 0);
    screen.Clear();
    terminal.Feed(renderer.LastFrame(screen, 1, 1));
    ASSERT_EQ(terminal.DifferencesFrom(screen), "");
    int wrongForeground = 0;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) wrongForeground += terminal.CellAt(row, column).foreground != 7;
    }
    EXPECT_EQ(wrongForeground, 0) << "erases in the background: " << traits.erasesInBackground;
    EXPECT_EQ(renderer.LastFrame(screen, 1, 1), "") << "the blanks are known to show their foreground now";
  }
}

// Invalidate forgets what the terminal shows, so the next frame equals the very first one, byte
// for byte.
TEST(Renderer, InvalidateRepaintsEverythingFromScratch) {
  Screen screen;
  screen.SetColor(15, 1);
  screen.Clear();
  Renderer renderer(Bce);
  const std::string first = renderer.Frame(screen, 1, 1);
  EXPECT_EQ(renderer.Frame(screen, 1, 1), "");
  renderer.Invalidate();
  EXPECT_EQ(renderer.Frame(screen, 1, 1), first);
}

// The emulator reports the terminal's default colours as -1 and others as PC colour numbers: SGR
// 31;44 reads back as 4 on 1, and 24-bit colours as the matching PC colours. DifferencesFrom must
// tell the defaults apart from 7 on 0.
TEST(VtermEmulator, TellsTheTerminalsDefaultsFromPcColours) {
  VtermEmulator terminal(25, 80);
  terminal.Feed("\x1b[?25lx\x1b[31;44;5my\x1b[0;38;2;170;85;0;48;2;85;85;85mz\a");
  EXPECT_FALSE(terminal.CursorVisible());
  EXPECT_EQ(terminal.Bells(), 1);
  EXPECT_EQ(terminal.Text().substr(0, 4), "xyz ");
  const auto cell = [&terminal](int column) {
    const VtermEmulator::CellView c = terminal.CellAt(1, column);
    return std::make_tuple(c.foreground, c.background, c.blink);
  };
  EXPECT_EQ(cell(1), std::make_tuple(-1, -1, false));
  EXPECT_EQ(cell(2), std::make_tuple(4, 1, true));
  EXPECT_EQ(cell(3), std::make_tuple(6, 8, false));
  Screen screen;
  LocateWrite(screen, 1, 1, "x");
  EXPECT_EQ(terminal.DifferencesFrom(screen), "(1,1) shows 'x' -1 on -1, the model has 'x' 7 on 0\n")
      << "the terminal's default colours must not pass for 7 on 0";
}

// Feeds the frames of random runs to libvterm and checks after each
// that the terminal shows every known cell of the model, the cursor where
// asked and every bell; on a larger terminal, that nothing outside the
// top-left 80x25 is touched.
class RoundTrip : public ::testing::TestWithParam<std::tuple<TerminalTraits, int, int>> {
 protected:
  // Parameters: the traits, then the rows and columns of the emulated terminal, which may be
  // larger than the 80x25 screen.
  RoundTrip() : terminal_(std::get<1>(GetParam()), std::get<2>(GetParam())) {
    terminal_.Feed(kAutowrapOff);
    // What an earlier program left: '#' in the terminal's own colours.
    for (int row = 1; row <= terminal_.Rows(); ++row) {
      // '#' in every cell lets ExpectOutsideUntouched catch any write outside 80x25. Cells the
      // model does not know keep showing it.
      terminal_.Feed("\x1b[" + std::to_string(row) + "H" + std::string(terminal_.Columns(), '#'));
    }
  }

  std::string RandomText() {
    // Form feed is left to the rarer Clear, so that unknown cells last.
    static constexpr std::string_view kControls = "\a\t\n\v\r\x1c\x1d\x1e\x1f\x01\x1b\x7f\xff";
    // One text in five may run up to 200 bytes, long enough to cross rows; the rest stay short.
    const int length = Pick(0, 4) == 0 ? Pick(0, 200) : Pick(0, 12);
    std::string text;
    for (int i = 0; i < length; ++i) {
      // Out of 100: 3 controls, 22 high bytes from 128 to 254, 20 blanks and 55 printable ASCII
      // characters.
      const int kind = Pick(0, 99);
      if (kind < 3) {
        text += kControls[static_cast<std::size_t>(Pick(0, kControls.size() - 1))];
      } else if (kind < 25) {
        text += static_cast<char>(Pick(128, 254));
      } else if (kind < 45) {
        text += ' ';
      } else {
        text += static_cast<char>(Pick(33, 126));
      }
    }
    return text;
  }

  void RandomOperation(Screen& screen) {
    // Out of 200: 60 moves, 35 colour changes, 1 Clear and 104 writes.
    const int op = Pick(0, 199);
    if (op < 60) {
      screen.Locate(Pick(1, 25), Pick(1, 80));
    } else if (op < 95) {
      screen.SetColor(Pick(0, 31), Pick(0, 15));
    } else if (op < 96) {
      screen.Clear();
    } else {
      screen.Write(RandomText());
    }
  }

  // The frame as the terminal gets it, through a tty that may add a CR to
  // each LF.
  static std::string AsTtySendsIt(const std::string& frame) {
    // Only AddsReturn traits model a tty that rewrites LF, so only then is each '\n' sent as CR
    // LF.
    if (std::get<0>(GetParam()).lineFeed != LineFeed::AddsReturn) return frame;
    std::string sent;
    for (char c : frame) sent += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return sent;
  }

  void ExpectOutsideUntouched() {
    for (int row = 1; row <= terminal_.Rows(); ++row) {
      // Rows below the screen are checked from column 1; rows within it only past column 80.
      for (int column = row > ScreenRows ? 1 : ScreenColumns + 1; column <= terminal_.Columns(); ++column) {
        ASSERT_EQ(terminal_.CellAt(row, column).ch, U'#') << "row " << row << " column " << column;
      }
    }
  }

  int Pick(std::size_t low, std::size_t high) {
    return static_cast<int>(std::uniform_int_distribution<std::size_t>(low, high)(rng_));
  }

  // A fixed seed makes every run repeat the same operations, so a failure can be reproduced.
  std::mt19937 rng_{20240611};
  VtermEmulator terminal_;
};

TEST_P(RoundTrip, RandomRunsShowTheModel) {
  // The four runs share one emulator, so each new Renderer starts on a terminal left by the run
  // before and knows none of its cells.
  for (int run = 1; run <= 4; ++run) {
    // A new program on a terminal that shows what the last one left.
    Screen screen;
    const TerminalTraits traits = std::get<0>(GetParam());
    Renderer renderer(traits);
    const int bellsBefore = terminal_.Bells();
    for (int frame = 1; frame <= 100; ++frame) {
      SCOPED_TRACE("run " + std::to_string(run) + ", frame " + std::to_string(frame));
      for (int ops = Pick(1, 6); ops > 0; --ops) RandomOperation(screen);
      // Every 50 frames, text with other attributes is drawn on a random row. Invalidate tells the
      // renderer, and the next frame must repaint over it.
      if (frame % 50 == 0) {
        // Something else drew over the terminal: a notice, another program.
        terminal_.Feed("\x1b[0;4;7;31;42m\x1b[" + std::to_string(Pick(1, 25)) + "HNOTICE");
        renderer.Invalidate();
      }
      // Three frames in four rest the cursor at the model's cursor, clamped to column 80 when that
      // cursor is past the row's end; the rest rest it at a random place.
      const bool atModelCursor = Pick(0, 3) != 0;
      const int row = atModelCursor ? screen.CursorRow() : Pick(1, 25);
      const int column = atModelCursor ? std::min(screen.CursorColumn(), ScreenColumns) : Pick(1, 80);
      const std::string bytes = renderer.Frame(screen, row, column);
      terminal_.Feed(AsTtySendsIt(bytes));
      if (traits.colors == ColorMode::TrueColor) {
        ASSERT_EQ(bytes.find("\x1b[0;"), std::string::npos) << "a reset shares an SGR with 24-bit colours";
      }
      ASSERT_EQ(terminal_.DifferencesFrom(screen), "");
      ASSERT_EQ(terminal_.CursorRow(), row);
      ASSERT_EQ(terminal_.CursorColumn(), column);
      // The emulator keeps its bell count across runs, so the bells are counted from this run's
      // start.
      ASSERT_EQ(static_cast<std::uint64_t>(terminal_.Bells() - bellsBefore), screen.Bells());
      ASSERT_EQ(renderer.Frame(screen, row, column), "") << "a frame must leave nothing to send";
      ASSERT_NO_FATAL_FAILURE(ExpectOutsideUntouched());
    }
  }
}

// The test name gives the colour mode, the size as columns x rows, then a bce suffix and a
// line-feed suffix.
std::string TerminalName(const ::testing::TestParamInfo<RoundTrip::ParamType>& info) {
  const auto& [traits, rows, columns] = info.param;
  const char* lineFeed[] = {"", "_RawLineFeed", "_TtyAddsReturn"};
  return (traits.colors == ColorMode::Ansi16 ? "Ansi16_" : "TrueColor_") + std::to_string(columns) + "x" +
         std::to_string(rows) + (traits.erasesInBackground ? "_Bce" : "") +
         lineFeed[static_cast<int>(traits.lineFeed)];
}

// 80x25 and the larger 100x30 under each kind of traits; the bare TrueColor traits take their
// defaults for everything else.
INSTANTIATE_TEST_SUITE_P(Terminals, RoundTrip,
                         ::testing::Values(std::make_tuple(Bce, 25, 80), std::make_tuple(TrueBce, 25, 80),
                                           std::make_tuple(NoBce, 30, 100),
                                           std::make_tuple(TerminalTraits{ColorMode::TrueColor}, 30, 100),
                                           std::make_tuple(RawLineFeed, 25, 80),
                                           std::make_tuple(TtyAddsReturn, 30, 100)),
                         TerminalName);

// A menu-like screen: blue background, a framed window of titles, one of
// them highlighted across the window's width.
void DrawMenu(Screen& s, int highlighted) {
  // Seven titles of 39 cells each, from row 9 at column 21; the highlighted one is drawn 1 on 7,
  // the others 15 on 1.
  for (int i = 0; i < 7; ++i) {
    s.SetColor(i + 1 == highlighted ? 1 : 15, i + 1 == highlighted ? 7 : 1);
    std::string title = " Article number " + std::to_string(i + 1) + " of this issue";
    title.resize(39, ' ');
    LocateWrite(s, 9 + i, 21, title);
  }
}

// Moving the highlight changes only two rows of 39 cells. The least is 126 bytes, so the frame may
// take at most 157.
TEST(Renderer, HighlightMoveStaysNearTheLeastBytes) {
  Screen screen;
  screen.SetColor(15, 1);
  screen.Clear();
  LocateWrite(screen, 1, 24, "Q.E.L. Newsletter #1 -- 6/15/91");
  DrawMenu(screen, 1);
  Renderer renderer(Bce);
  renderer.Frame(screen, 9, 22);
  DrawMenu(screen, 2);
  const std::string frame = renderer.Frame(screen, 10, 22);
  // A tight count: 16 for the update marks, 2 x 39 cells, two SGR of 8
  // bytes, and moves of 3 bytes to (9,21), 8 to (10,21) and 5 back to
  // (10,22).
  const std::size_t least = 16 + 78 + 16 + 3 + 8 + 5;
  EXPECT_LE(frame.size(), least * 5 / 4) << frame;
}

// Each of rows 3 to 23 gets 40 letters and 20 blanks over the old 60 letters. The count subtracts
// one row move because the last row needs none, giving 1048 bytes; the frame may take at most
// 1310.
TEST(Renderer, PageTurnStaysNearTheLeastBytes) {
  Screen screen;
  screen.SetColor(15, 0);
  screen.Clear();
  for (int row = 3; row <= 23; ++row) LocateWrite(screen, row, 1, std::string(60, 'a'));
  Renderer renderer(Bce);
  renderer.Frame(screen, 25, 20);
  for (int row = 3; row <= 23; ++row) LocateWrite(screen, row, 1, std::string(40, 'b') + std::string(20, ' '));
  const std::string frame = renderer.Frame(screen, 25, 20);
  // A tight count: 16 for the update marks, a move to row 3 (3 bytes at best),
  // then per row 40 letters, an erase of 20 (5 bytes) and a move to the next
  // row (4 bytes, CR and a row down), and a move to the prompt (4 bytes).
  const std::size_t least = 16 + 3 + 21 * (40 + 5 + 4) - 4 + 4;
  EXPECT_LE(frame.size(), least * 5 / 4) << frame;
}

}  // namespace
}  // namespace qel
