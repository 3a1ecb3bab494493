#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>

#include "vterm_emulator.h"

namespace qel {
namespace {

TEST(Cp437, KnownGlyphs) {
  struct Case {
    int code;
    char32_t unicode;
    std::string_view utf8;
  };
  const Case cases[] = {
      {0, U' ', " "},              // shows as a blank
      {1, U'☺', "\xE2\x98\xBA"},   // the graphic forms of the control codes
      {7, U'•', "\xE2\x80\xA2"},
      {13, U'♪', "\xE2\x99\xAA"},
      {20, U'¶', "\xC2\xB6"},
      {31, U'▼', "\xE2\x96\xBC"},
      {'A', U'A', "A"},
      {127, U'⌂', "\xE2\x8C\x82"},
      {128, U'Ç', "\xC3\x87"},
      {176, U'░', "\xE2\x96\x91"},
      {196, U'─', "\xE2\x94\x80"},  // the reader's own glyphs
      {219, U'█', "\xE2\x96\x88"},
      {220, U'▄', "\xE2\x96\x84"},
      {221, U'▌', "\xE2\x96\x8C"},
      {222, U'▐', "\xE2\x96\x90"},
      {223, U'▀', "\xE2\x96\x80"},
      {225, U'ß', "\xC3\x9F"},
      {254, U'■', "\xE2\x96\xA0"},
      {255, U'\u00A0', "\xC2\xA0"},  // no-break space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c.code)), c.unicode);
    EXPECT_EQ(Cp437ToUtf8(static_cast<std::uint8_t>(c.code)), c.utf8);
  }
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
