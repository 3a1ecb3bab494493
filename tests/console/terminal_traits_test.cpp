// What the terminal side tells the renderer about the terminal: colours
// from the environment, bce from terminfo, line feeds from termios.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "console/terminal.h"

namespace qel {
namespace {

// The names are given in order as TERM, COLORTERM, STY and then a tmux value, as the case names
// show. Only COLORTERM "truecolor" or "24bit" brings TrueColor. A non-empty STY, or a TERM of
// "screen" or "screen.something", falls back to 16 colours. The exception is a screen TERM with a
// tmux value and no STY.
TEST(TerminalTraits, TrueColourWhereAskedButNeverInsideGnuScreen) {
  struct Case {
    const char* name;
    TerminalNames names;
    ColorMode want;
  };
  // The first case gives no names at all, and must still come out as 16 colours rather than fail.
  const Case cases[] = {
      {"nothing said", {}, ColorMode::Ansi16},
      {"COLORTERM=truecolor", {"xterm-256color", "truecolor"}, ColorMode::TrueColor},
      {"COLORTERM=24bit", {"xterm-256color", "24bit"}, ColorMode::TrueColor},
      {"another COLORTERM", {"xterm-256color", "yes"}, ColorMode::Ansi16},
      {"an empty COLORTERM", {"xterm-256color", ""}, ColorMode::Ansi16},
      {"GNU screen by STY", {"xterm-256color", "truecolor", "1234.pts-0.host"}, ColorMode::Ansi16},
      {"GNU screen by TERM", {"screen", "truecolor"}, ColorMode::Ansi16},
      {"GNU screen by TERM screen.xterm-256color", {"screen.xterm-256color", "truecolor"}, ColorMode::Ansi16},
      {"tmux calls itself screen", {"screen", "truecolor", nullptr, "/tmp/tmux-0/default,1,0"}, ColorMode::TrueColor},
      {"tmux inside GNU screen", {"screen", "truecolor", "1.x", "/tmp/tmux-0/default,1,0"}, ColorMode::Ansi16},
      {"an empty STY is no screen", {"xterm", "truecolor", ""}, ColorMode::TrueColor},
  };
  // Streaming the case name labels a failing row, since one loop checks every case.
  for (const Case& c : cases) EXPECT_EQ(ColorModeFor(c.names), c.want) << c.name;
}

// Every name here is a plain C string given to the terminfo lookup. Only the two names whose
// entries carry bce answer true.
TEST(TerminalTraits, EraseInTheBackgroundOnlyWhereTerminfoSaysBce) {
  EXPECT_TRUE(ErasesInBackground("xterm-256color"));
  EXPECT_TRUE(ErasesInBackground("linux"));
  EXPECT_FALSE(ErasesInBackground("screen")) << "GNU screen's default: bce off";
  EXPECT_FALSE(ErasesInBackground("vt100"));
  // Unknown or hostile names read nothing and take the safe side.
  for (const std::string& term : {std::string(), std::string("no-such-terminal"), std::string("../../etc/passwd"),
                                 std::string("/dev/zero"), std::string(4096, 'x')}) {
    // The 4096-character name would flood the failure message, so only its first 20 characters are
    // printed.
    EXPECT_FALSE(ErasesInBackground(term.c_str())) << term.substr(0, 20);
  }
  // A missing TERM is treated as unknown, not as a crash.
  EXPECT_FALSE(ErasesInBackground(nullptr));
  // The lookup leaves nothing behind that changes the next one.
  EXPECT_TRUE(ErasesInBackground("xterm-256color"));
}

TEST(TerminalTraits, LineFeedFromTheOutputFlags) {
  struct Case {
    tcflag_t oflag;
    LineFeed want;
  };
  // OPOST gates every other output flag, so ONLCR alone is Raw. Any OCRNL makes the result
  // Unknown, with or without ONLCR. Only OPOST|ONLCR is AddsReturn.
  const Case cases[] = {
      {0, LineFeed::Raw},
      {ONLCR, LineFeed::Raw},  // without OPOST no flag acts
      {OPOST, LineFeed::Raw},
      {OPOST | ONLCR, LineFeed::AddsReturn},
      {OPOST | ONLCR | OCRNL, LineFeed::Unknown},
      {OPOST | OCRNL, LineFeed::Unknown},
  };
  for (const Case& c : cases) {
    // Value-initialising zeroes every other termios field, so only c_oflag varies between cases.
    struct termios settings {};
    settings.c_oflag = c.oflag;
    // Flags print in hex so a failing case shows which bits were set.
    EXPECT_EQ(LineFeedFor(settings), c.want) << std::hex << c.oflag;
  }
}

}  // namespace
}  // namespace qel
