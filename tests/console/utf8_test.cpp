/*
 * These tests check two decoders against one table of byte strings. ReadUtf8 reports the kind of
 * the text's front (a whole character, truncated, or invalid), its code point and the bytes it
 * spans. DecodeUtf8 must agree with it, giving a value only when the front is a whole character.
 * The input can run on past that character, as in "A!", and both decoders still stop after it.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qel {
namespace {

using Kind = Utf8Front::Kind;

// The one decoder behind the key decoder and qel-press: what it makes of
// the front of a text, and how many bytes that takes.
TEST(Utf8, WholeTruncatedAndInvalidCharacters) {
  // For Truncated, size is the bytes present. For Invalid, it is the bytes that make up the bad
  // unit. For example, "\xE2\x82" then "A" is 2, because the ASCII byte ends the broken character
  // and is left unread. A lone bad lead is 1.
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    char32_t ch;
    std::size_t size;
  };
  const Case cases[] = {
      {"ASCII", "A!", Kind::Char, U'A', 1},
      {"two bytes", "\xC3\xA9x", Kind::Char, U'é', 2},
      {"three bytes", "\xE2\x82\xAC", Kind::Char, U'€', 3},
      {"four bytes", "\xF0\x9F\x98\x80", Kind::Char, U'\U0001F600', 4},
      {"the last code", "\xF4\x8F\xBF\xBF", Kind::Char, U'\U0010FFFF', 4},
      {"cut after the lead", "\xE2", Kind::Truncated, 0, 1},
      {"cut after two of four", "\xF0\x9F", Kind::Truncated, 0, 2},
      {"nothing", "", Kind::Truncated, 0, 0},
      {"a continuation byte first", "\x80" "A", Kind::Invalid, 0, 1},
      {"a lead that can only be overlong", "\xC0\x80", Kind::Invalid, 0, 1},
      {"a lead past U+10FFFF", "\xF5\x80\x80\x80", Kind::Invalid, 0, 1},
      {"a character broken by ASCII", "\xE2\x82" "A", Kind::Invalid, 0, 2},
      {"an overlong three-byte form", "\xE0\x80\xAF", Kind::Invalid, 0, 3},
      {"a surrogate", "\xED\xA0\x80", Kind::Invalid, 0, 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80", Kind::Invalid, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Utf8Front front = ReadUtf8(c.bytes);
    EXPECT_EQ(front.kind, c.kind);
    EXPECT_EQ(front.size, c.size);
    // The table stores ch as 0 for non-characters, so ch is only compared for Char.
    if (c.kind == Kind::Char) {
      EXPECT_EQ(front.ch, c.ch);
    }
    const std::optional<DecodedChar> whole = DecodeUtf8(c.bytes);
    // Truncated input, the empty string included, yields no value, just as invalid input does.
    EXPECT_EQ(whole.has_value(), c.kind == Kind::Char);
    if (whole) {
      EXPECT_EQ(whole->ch, c.ch);
      EXPECT_EQ(whole->size, c.size);
    }
  }
}

}  // namespace
}  // namespace qel
