#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "vterm_emulator.h"

namespace qel {
namespace {

// Codes 1-31 and 127 show glyphs rather than acting as controls: the part
// of the table that a mapping to Unicode most easily gets wrong.
TEST(Cp437, TheGlyphsOfTheControlCodes) {
  std::string glyphs;
  for (int code = 1; code < 32; ++code) glyphs += Cp437ToUtf8(static_cast<std::uint8_t>(code));
  EXPECT_EQ(glyphs, "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼");
  EXPECT_EQ(Cp437ToUtf8(127), "⌂");
}

TEST(Cp437, EveryCodeRoundTripsAndIsOneCellOnATerminal) {
  VtermEmulator terminal(1, 256);
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t unicode = Cp437ToUnicode(byte);
    SCOPED_TRACE(code);
    EXPECT_TRUE(seen.insert(unicode).second || code == 32) << "glyph used twice";
    // 0 and 32 share the blank, which types back as 32.
    EXPECT_EQ(UnicodeToCp437(unicode), code == 0 ? 32 : code);
    terminal.Feed(Cp437ToUtf8(byte));
    EXPECT_EQ(terminal.CellAt(1, code + 1).ch, unicode) << "UTF-8 decodes to another character";
  }
  EXPECT_EQ(terminal.CursorColumn(), 256) << "some glyph is not one cell wide";
}

TEST(Cp437, TypedCharactersWithoutAGlyphHaveNoCode) {
  EXPECT_EQ(UnicodeToCp437(U'\x1B'), 27);  // ASCII maps to itself, controls included
  EXPECT_EQ(UnicodeToCp437(U'\x7F'), 127);
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(U'é'), 130);
  EXPECT_EQ(UnicodeToCp437(U'ﬀ'), -1);
  EXPECT_EQ(UnicodeToCp437(U'\U0001F600'), -1);
  EXPECT_EQ(UnicodeToCp437(char32_t{0x110000}), -1);
}

}  // namespace
}  // namespace qel
