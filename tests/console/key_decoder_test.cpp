/*
 * Tests KeyDecoder, which turns terminal input bytes into keys. A printable character stays
 * itself, a character beyond ASCII becomes its one CP437 code byte, and a key with no character
 * becomes a NUL followed by a code byte. Feed takes bytes with a timestamp; Next hands out one
 * decided key at a time, or "" while nothing is decided; MsUntilDecided tells how long a pending
 * prefix may still wait. The table of cases runs twice, all at once and byte by byte just inside
 * the Esc delay, so splitting the input must never change the keys. Separate tests pin the delay's
 * edges, dropped sequences, key order and protocol detection from the terminal's replies.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel {
namespace {

using Keys = std::vector<std::string>;

// A key with no character: a NUL, then the code byte.
std::string Ext(int scan) { return std::string{'\0', static_cast<char>(scan)}; }
// A one-byte key; values above 127 stand for CP437 characters.
std::string Ch(int code) { return std::string(1, static_cast<char>(code)); }

// Every key the bytes give, fed at once and then left to settle.
Keys DecodeAll(KeyDecoder& decoder, std::int64_t& now) {
  Keys keys;
  // Draining once at now and again 1000 ms later lets a prefix still waiting on the Esc delay
  // settle, so a trailing lone ESC or a cut sequence is decided. The caller's clock then moves
  // past that point, so any later feed comes after it.
  for (std::int64_t at : {now, now + 1000}) {
    for (std::string k = decoder.Next(at); !k.empty(); k = decoder.Next(at)) keys.push_back(k);
  }
  now += 1000;
  return keys;
}

Keys Decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::int64_t now = 0;
  decoder.Feed(bytes, now);
  return DecodeAll(decoder, now);
}

// The same bytes one at a time, each gapMs after the one before.
Keys DecodeByteByByte(std::string_view bytes, int gapMs) {
  KeyDecoder decoder;
  Keys keys;
  std::int64_t now = 0;
  // Keys are drained after every byte at that byte's own time, as a live reader would drain them,
  // before the clock steps by gapMs.
  for (char b : bytes) {
    decoder.Feed(std::string_view(&b, 1), now);
    for (std::string k = decoder.Next(now); !k.empty(); k = decoder.Next(now)) keys.push_back(k);
    now += gapMs;
  }
  Keys rest = DecodeAll(decoder, now);
  keys.insert(keys.end(), rest.begin(), rest.end());
  return keys;
}

// One table row: its name, the input bytes, and every key they must give in order; an empty list
// means all the bytes are dropped.
struct Case {
  const char* name;
  std::string bytes;
  Keys keys;
};

std::string Csi(std::string_view body) { return "\x1b[" + std::string(body); }
std::string Ss3(std::string_view body) { return "\x1bO" + std::string(body); }

// Rules the table fixes: 127 and 8 both give backspace as 8. An ESC before anything is a key of
// its own, never an Alt modifier. UTF-8 without a CP437 code and malformed UTF-8 give no key.
// Unknown, malformed or cut sequences are dropped whole rather than leaked as ordinary keys. Key
// releases and terminal replies give no key.
std::vector<Case> KeyCases() {
  using namespace std::string_literals;
  return {
      // Ordinary keys.
      {"letter", "a", {"a"}},
      {"ctrl-c is a key", "\x03", {Ch(3)}},
      {"ctrl-z is a key", "\x1a", {Ch(26)}},
      {"ctrl-backslash is a key", "\x1c", {Ch(28)}},
      {"enter", "\r", {Ch(13)}},
      {"lone line feed is ctrl-j", "\n", {Ch(10)}},
      {"backspace as 127", "\x7f", {Ch(8)}},
      {"backspace as 8", "\b", {Ch(8)}},
      {"tab", "\t", {Ch(9)}},
      {"ctrl-at", "\0"s, {Ext(3)}},
      {"three in a row", "x8\r", {"x", "8", Ch(13)}},
      // Characters beyond ASCII.
      {"utf-8 with a cp437 code", "\xc3\xa9", {Ch(130)}},
      {"utf-8 no-break space", "\xc2\xa0", {Ch(255)}},
      {"utf-8 box drawing", "\xe2\x94\x80", {Ch(196)}},
      {"utf-8 without a cp437 code", "\xe2\x82\xac", {}},
      {"utf-8 glyph of a control code is no key", "\xe2\x86\x90\xe2\x99\xaa", {}},
      {"utf-8 four bytes", "\xf0\x9f\x98\x80z", {"z"}},
      {"stray continuation byte", "\x80" "a", {"a"}},
      {"lead byte cut by ascii", "\xc3" "a", {"a"}},
      {"overlong form", "\xc0\xaf\xe0\x80\xaf" "b", {"b"}},
      {"surrogate", "\xed\xa0\x80" "c", {"c"}},
      {"bytes no utf-8 has", "\xf8\xff" "d", {"d"}},
      // Cursor and editing keys, every encoding.
      {"csi arrows", Csi("A") + Csi("B") + Csi("C") + Csi("D"), {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"ss3 arrows", Ss3("A") + Ss3("B") + Ss3("C") + Ss3("D"), {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"home end letters", Csi("H") + Csi("F") + Ss3("H") + Ss3("F"), {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"home end vt220 and linux", Csi("1~") + Csi("4~"), {Ext(71), Ext(79)}},
      {"home end rxvt", Csi("7~") + Csi("8~"), {Ext(71), Ext(79)}},
      {"editing keys", Csi("2~") + Csi("3~") + Csi("5~") + Csi("6~"), {Ext(82), Ext(83), Ext(73), Ext(81)}},
      {"keypad begin", Csi("E") + Csi("G") + Ss3("E"), {Ext(76), Ext(76), Ext(76)}},
      // Function keys.
      {"f1-f4 ss3", Ss3("P") + Ss3("Q") + Ss3("R") + Ss3("S"), {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"f1-f5 tilde", Csi("11~") + Csi("12~") + Csi("13~") + Csi("14~") + Csi("15~"),
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"f6-f12 tilde", Csi("17~") + Csi("18~") + Csi("19~") + Csi("20~") + Csi("21~") + Csi("23~") + Csi("24~"),
       {Ext(64), Ext(65), Ext(66), Ext(67), Ext(68), Ext(133), Ext(134)}},
      {"f1-f5 linux console", Csi("[A") + Csi("[B") + Csi("[C") + Csi("[D") + Csi("[E"),
       {Ext(59), Ext(60), Ext(61), Ext(62), Ext(63)}},
      {"function keys with modifiers",
       Csi("1;2P") + Csi("13;2~") + Csi("15;5~") + Csi("21;3~") + Csi("23;2~") + Csi("24;3~") + Csi("1;5R"),
       {Ext(84), Ext(86), Ext(98), Ext(113), Ext(135), Ext(140), Ext(96)}},
      {"old xterm ss3 with modifier", Ss3("5P") + Ss3("1;2Q"), {Ext(94), Ext(85)}},
      // Modified cursor keys: never the plain key.
      {"ctrl cursor keys",
       Csi("1;5D") + Csi("1;5C") + Csi("1;5H") + Csi("1;5F") + Csi("5;5~") + Csi("6;5~") + Csi("1;5A") + Csi("1;5B"),
       {Ext(115), Ext(116), Ext(119), Ext(117), Ext(132), Ext(118), Ext(141), Ext(145)}},
      {"alt arrows", Csi("1;3A") + Csi("1;3B") + Csi("1;3D") + Csi("1;3C"), {Ext(152), Ext(160), Ext(155), Ext(157)}},
      {"shift-tab", Csi("Z"), {Ext(15)}},
      {"shift arrows have no pc code", Csi("1;2A") + Csi("1;2B") + Csi("a") + Csi("b"), {}},
      {"two modifiers have no pc code", Csi("1;6A") + Csi("1;7C") + Csi("3;6~") + Csi("1;6Z"), {}},
      {"super and meta have no pc code", Csi("1;9A") + Csi("1;33A"), {}},
      {"lock keys do not matter", Csi("1;69A") + Csi("1;129A"), {Ext(141), Ext(72)}},
      {"rxvt modifier finals", Csi("7^") + Csi("8^") + Csi("5^") + Csi("11^") + Csi("23$") + Csi("2$"),
       {Ext(119), Ext(117), Ext(132), Ext(94), Ext(135)}},
      {"rxvt ctrl arrows", Ss3("a") + Ss3("b") + Ss3("c") + Ss3("d"), {Ext(141), Ext(145), Ext(116), Ext(115)}},
      // Esc pressed twice, as tmux sends it once its escape-time has held the
      // first: two Esc keys. ESC before any key is Esc and that key, never
      // Alt with it (so rxvt's Alt with an arrow is Esc and the arrow, and
      // Esc typed with a letter in one packet still gets the member out).
      {"esc twice", "\x1b\x1b", {Ch(27), Ch(27)}},
      {"esc three times then a key", "\x1b\x1b\x1bx", {Ch(27), Ch(27), Ch(27), "x"}},
      {"esc then a cursor key", "\x1b" + Csi("A") + "\x1b" + Ss3("D"), {Ch(27), Ext(72), Ch(27), Ext(75)}},
      {"esc then a modified key", "\x1b" + Csi("1;5A") + "\x1b" + Csi("1;3B") + "\x1b" + Csi("1;2C"),
       {Ch(27), Ext(141), Ch(27), Ext(160), Ch(27)}},
      {"esc then a function key", "\x1b" + Csi("15;5~") + "\x1b" + Ss3("P"), {Ch(27), Ext(98), Ch(27), Ext(59)}},
      {"esc then a protocol key", "\x1b" + Csi("27u") + "\x1b" + Csi("99;5u"), {Ch(27), Ch(27), Ch(27), Ch(3)}},
      {"esc then letters", "\x1bq\x1bm\x1bQ", {Ch(27), "q", Ch(27), "m", Ch(27), "Q"}},
      {"esc then digits", "\x1b" "1\x1b" "0\x1b-\x1b=", {Ch(27), "1", Ch(27), "0", Ch(27), "-", Ch(27), "="}},
      {"esc then text keys", "\x1b\x7f\x1b\r\x1b\t", {Ch(27), Ch(8), Ch(27), Ch(13), Ch(27), Ch(9)}},
      {"esc then control and other characters", "\x1b!\x1b\x01\x1b\xc3\xa9\x1b\x00"s + "a",
       {Ch(27), "!", Ch(27), Ch(1), Ch(27), Ch(130), Ch(27), Ext(3), "a"}},
      // Keypad in application mode: digits stay digits.
      {"ss3 keypad digits", Ss3("p") + Ss3("q") + Ss3("w") + Ss3("x") + Ss3("y"), {"0", "1", "7", "8", "9"}},
      {"ss3 keypad enter", Ss3("M"), {Ch(13)}},
      // The keyboard protocol.
      {"protocol text keys", Csi("27u") + Csi("13u") + Csi("9u") + Csi("127u"), {Ch(27), Ch(13), Ch(9), Ch(8)}},
      {"protocol ctrl letters", Csi("99;5u") + Csi("122;5u") + Csi("67;6u"), {Ch(3), Ch(26), Ch(3)}},
      {"protocol alt letters", Csi("113;3u") + Csi("109;4u"), {Ext(16), Ext(50)}},
      {"protocol modified text keys", Csi("9;2u") + Csi("27;3u") + Csi("13;5u") + Csi("127;3u"),
       {Ext(15), Ext(1), Ch(10), Ext(14)}},
      {"protocol ctrl-alt letter", Csi("97;7u"), {}},
      {"protocol keypad keys", Csi("57419u") + Csi("57407u") + Csi("57414u") + Csi("57417;5u"),
       {Ext(72), "8", Ch(13), Ext(115)}},
      {"protocol release is no key", Csi("97;5:3u") + Csi("1;1:3A"), {}},
      {"protocol repeat is a key", Csi("1;1:2A"), {Ext(72)}},
      {"protocol character", Csi("233u"), {Ch(130)}},
      {"modifyOtherKeys form", Csi("27;5;99~"), {Ch(3)}},
      // Dropped whole, never leaked as ordinary keys.
      {"unknown tilde key", Csi("99~") + "x", {"x"}},
      {"unknown final", Csi("1;2y") + "x", {"x"}},
      {"too many fields", Csi("1;2;3;4A") + "x", {"x"}},
      {"intermediate byte", Csi("2 q") + "x", {"x"}},
      {"bracketed paste mark", Csi("200~") + "hi", {"h", "i"}},
      {"secondary attributes reply", Csi(">1;10;0c") + "x", {"x"}},
      {"cursor report is no key", Csi("3;5R") + Csi("12;40R") + "x", {"x"}},
      {"control byte cuts a sequence", Csi("1;\x03"), {Ch(3)}},
      {"esc cuts a sequence", Csi("1;") + Csi("B"), {Ext(80)}},
      {"unknown ss3 final", Ss3("~") + "x", {"x"}},
      {"linux console unknown", Csi("[Z") + "x", {"x"}},
      // Replies to our queries are no keys.
      {"protocol replies", "a" + Csi("?1u") + Csi("?62;22c") + "b", {"a", "b"}},
  };
}

class KeyCaseTest : public ::testing::TestWithParam<Case> {};

// Everything is fed at time 0, then drained at 0 and at 1000.
TEST_P(KeyCaseTest, DecodesAtOnce) { EXPECT_EQ(Decode(GetParam().bytes), GetParam().keys); }

// EscDelayMs - 1 is the longest gap that still continues a sequence, so even at that spacing every
// case must give the same keys as feeding all at once.
TEST_P(KeyCaseTest, DecodesTheSameByteByByteUnderTheDelay) {
  EXPECT_EQ(DecodeByteByByte(GetParam().bytes, KeyDecoder::EscDelayMs - 1), GetParam().keys);
}

// Test names come from the case names, with every non-alphanumeric character turned into '_',
// since gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Table, KeyCaseTest, ::testing::ValuesIn(KeyCases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// Here the delay is 25 ms, counted from the ESC fed at 100. At 124 one millisecond remains and
// Next holds back. At 125 the ESC becomes Esc, and MsUntilDecided returns -1 because nothing is
// pending.
TEST(KeyDecoder, LoneEscIsDecidedAtTheDelayNotBefore) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 100);
  EXPECT_EQ(decoder.MsUntilDecided(100), 25);
  EXPECT_EQ(decoder.Next(124), "");
  EXPECT_EQ(decoder.MsUntilDecided(124), 1);
  EXPECT_EQ(decoder.Next(125), Ch(27));
  EXPECT_EQ(decoder.MsUntilDecided(125), -1);
  EXPECT_EQ(decoder.Next(200), "");
}

// '[A' fed 24 ms later is inside the delay and joins the ESC into one Up key; nothing else
// remains.
TEST(KeyDecoder, ByteAfterEscWithinTheDelayContinuesTheSequence) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  decoder.Feed("[A", 24);
  EXPECT_EQ(decoder.Next(24), Ext(72));
  EXPECT_EQ(decoder.Next(1000), "");
}

// At exactly the delay the ESC is already decided, so the bound is exclusive and '[' and 'A'
// become ordinary keys.
TEST(KeyDecoder, ByteAfterEscAtTheDelayIsAKeyOfItsOwn) {
  KeyDecoder decoder;
  decoder.Feed("\x1b", 0);
  decoder.Feed("[A", 25);
  EXPECT_EQ(decoder.Next(25), Ch(27));
  EXPECT_EQ(decoder.Next(25), "[");
  EXPECT_EQ(decoder.Next(25), "A");
}

// The delay restarts with each byte. After the last byte at 20, the time left at 30 is 25 - 10 =
// 15 ms, so 'A' at 44 still completes the sequence.
TEST(KeyDecoder, DelayRunsFromTheLastByte) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[1", 0);
  decoder.Feed(";5", 20);
  EXPECT_EQ(decoder.MsUntilDecided(30), 15);
  decoder.Feed("A", 44);
  EXPECT_EQ(decoder.Next(44), Ext(141));
}

// What a prefix becomes once its delay ends with no more bytes. ESC alone, or ESC with one
// introducer byte, falls apart into ordinary keys. A prefix that has gone deeper into a sequence,
// or a cut UTF-8 character, is dropped.
TEST(KeyDecoder, WhatASettledPrefixBecomes) {
  struct Settled {
    std::string bytes;
    Keys keys;
  };
  for (const Settled& s : std::vector<Settled>{
           {"\x1b", {Ch(27)}},
           {"\x1b[", {Ch(27), "["}},
           {"\x1bO", {Ch(27), "O"}},
           {"\x1b[1;5", {}},             // cut short: dropped
           {"\x1b[[", {}},
           {"\xe2\x94", {}},
       }) {
    KeyDecoder decoder;
    decoder.Feed(s.bytes, 0);
    // At 24 every prefix is still inside its delay and gives nothing.
    EXPECT_EQ(decoder.Next(24), "") << testing::PrintToString(s.bytes);
    std::int64_t now = 25;
    EXPECT_EQ(DecodeAll(decoder, now), s.keys) << testing::PrintToString(s.bytes);
  }
}

// ESC ESC: the first is Esc at once; the second waits as a lone ESC does,
// and a byte within the delay makes it the start of a sequence.
TEST(KeyDecoder, EscTwiceIsEscAtOnceThenALoneEsc) {
  struct After {
    const char* name;
    std::string bytes;  // fed at 124, or nothing
    Keys second;        // what comes after the first Esc, by 1000
  };
  for (const After& a : std::vector<After>{
           {"nothing", "", {Ch(27)}},
           {"[A within the delay", "[A", {Ext(72)}},
           {"[1;5A within the delay", "[1;5A", {Ext(141)}},
           {"[1 within the delay, then nothing", "[1", {}},
       }) {
    SCOPED_TRACE(a.name);
    KeyDecoder decoder;
    decoder.Feed("\x1b\x1b", 100);
    EXPECT_EQ(decoder.Next(100), Ch(27));
    // The second ESC is still pending at 124, one millisecond before its delay ends, so the bytes
    // fed there land inside it.
    EXPECT_EQ(decoder.Next(124), "");
    EXPECT_EQ(decoder.MsUntilDecided(124), 1);
    decoder.Feed(a.bytes, 124);
    std::int64_t now = 124;
    // '[1' followed by silence is a cut sequence, dropped together with its ESC, so no second key
    // comes.
    EXPECT_EQ(DecodeAll(decoder, now), a.second);
  }
}

// Six hundred parameter bytes make the sequence overlong. It is still skipped up to its final 'A',
// so none of it leaks as keys, whether fed at once or byte by byte.
TEST(KeyDecoder, OverlongSequenceIsDroppedToItsFinalByte) {
  std::string garbage = Csi(std::string(600, ';') + "A") + "x";
  EXPECT_EQ(Decode(garbage), Keys{"x"});
  EXPECT_EQ(DecodeByteByByte(garbage, 1), Keys{"x"});
}

// An overlong sequence left unfinished is ended by a pause as long as the delay, so the '5' fed 30
// ms later is a key of its own.
TEST(KeyDecoder, PauseEndsAnOverlongSequence) {
  KeyDecoder decoder;
  decoder.Feed(Csi(std::string(100, '1')), 0);
  decoder.Feed("5", 30);
  EXPECT_EQ(decoder.Next(30), "5");
}

// Keys from separate feeds queue in arrival order. The ESC at 1 followed by 'b' at 2, inside the
// delay, is still Esc and then 'b', never Alt with 'b'.
TEST(KeyDecoder, KeysWaitInOrder) {
  KeyDecoder decoder;
  decoder.Feed("a" + Csi("A"), 0);
  decoder.Feed("\x1b", 1);
  decoder.Feed("b", 2);
  EXPECT_EQ(decoder.Next(2), "a");
  EXPECT_EQ(decoder.Next(2), Ext(72));
  EXPECT_EQ(decoder.Next(2), Ch(27));
  EXPECT_EQ(decoder.Next(2), "b");
  EXPECT_EQ(decoder.Next(2), "");
}

// The protocol stays Unknown until an attributes reply arrives; a flags reply before it makes it
// Supported. The replies themselves give no key.
TEST(KeyDecoder, ProtocolFlagsBeforeAttributesMeanSupport) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.KeyboardProtocol(), KeyDecoder::Protocol::Unknown);
  decoder.Feed(Csi("?0u"), 0);
  decoder.Feed(Csi("?62;22c"), 1);
  EXPECT_EQ(decoder.KeyboardProtocol(), KeyDecoder::Protocol::Supported);
  EXPECT_EQ(decoder.Next(1000), "");
}

// An attributes reply with no flags reply before it settles Unsupported.
TEST(KeyDecoder, AttributesAloneMeanNoSupport) {
  KeyDecoder decoder;
  decoder.Feed(Csi("?65;1;2;4;6;9;15;16;17;21;22;28;29c"), 0);
  EXPECT_EQ(decoder.KeyboardProtocol(), KeyDecoder::Protocol::Unsupported);
  EXPECT_EQ(decoder.Next(1000), "");
}

// A reply that comes right after a typed ESC is still recognised as a reply, and the ESC stays a
// key of its own.
TEST(KeyDecoder, ReplyRightAfterEscLeavesTheEsc) {
  KeyDecoder decoder;
  decoder.Feed("\x1b" + Csi("?1u"), 0);
  EXPECT_EQ(decoder.Next(0), Ch(27));
  EXPECT_EQ(decoder.KeyboardProtocol(), KeyDecoder::Protocol::Supported);
}

}  // namespace
}  // namespace qel
