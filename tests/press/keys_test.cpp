// Key names for the preview become the bytes a terminal sends, which the
// console then reads as the PC keys the reader knows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "press/cli/errors.h"
#include "press/cli/keys.h"

namespace qel::press_test {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The key string the console hands the reader for one key's bytes.
std::string Decoded(const std::string& bytes) {
  // Asking for the next key one millisecond past the Esc delay lets a lone Esc byte count as the
  // Esc key rather than the start of a longer sequence still arriving.
  KeyDecoder decoder;
  decoder.Feed(bytes, 0);
  return decoder.Next(KeyDecoder::EscDelayMs + 1);
}

TEST(Keys, EveryNameIsThePcKeyItSays) {
  // Each key name is paired with the key string the reader expects. The keys written with the s
  // suffix start with a NUL byte, which that suffix keeps in the string.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Up", std::string(keys::Up)},     {"Down", std::string(keys::Down)},   {"Left", std::string(keys::Left)},
      {"Right", std::string(keys::Right)}, {"Home", std::string(keys::Home)}, {"End", std::string(keys::End)},
      {"PgUp", "\0\x49"s},  {"PgDn", "\0\x51"s},
      {"Enter", std::string(keys::Enter)}, {"Esc", std::string(keys::Esc)}, {"Tab", "\t"}, {"Space", " "},
      {"F1", "\0\x3B"s},   {"F2", "\0\x3C"s},    {"F3", "\0\x3D"s},    {"F4", "\0\x3E"s},
      {"F5", "\0\x3F"s},   {"F6", "\0\x40"s},    {"F7", "\0\x41"s},    {"F8", "\0\x42"s},
      {"F9", "\0\x43"s},   {"F10", "\0\x44"s},   {"F11", "\0\x85"s},   {"F12", "\0\x86"s},
      {"8", "8"},          {"x", "x"},           {"@", "@"},
  };
  for (const auto& [name, key] : cases) {
    SCOPED_TRACE(name);
    const std::vector<std::string> typed = ParseKeys(name);
    // A single name must give the bytes of exactly one key.
    ASSERT_THAT(typed, SizeIs(1));
    EXPECT_EQ(Decoded(typed[0]), key);
  }
}

TEST(Keys, NamesAreSeparatedByBlanks) {
  EXPECT_THAT(ParseKeys(""), IsEmpty());
  EXPECT_THAT(ParseKeys("   "), IsEmpty());
  // Runs of blanks before, between and after names are skipped. Arrow names become the terminal's
  // escape bytes and Enter a carriage return.
  EXPECT_EQ(ParseKeys("  Down   Down Enter "), (std::vector<std::string>{"\x1b[B", "\x1b[B", "\r"}));
  // A character of several UTF-8 bytes passes through as one key.
  EXPECT_EQ(ParseKeys("\xC3\xA9 1"), (std::vector<std::string>{"\xC3\xA9", "1"}));
}

TEST(Keys, AnUnknownNameIsAUsageError) {
  // Names are case-sensitive, only F1 to F12 exist, and a byte that starts an unfinished UTF-8
  // character is rejected.
  for (const std::string names : {"Down Donw Enter", "enter", "F13", "ab", "F0", "\xC3"}) {
    SCOPED_TRACE(names);
    try {
      // ParseKeys has to throw. Reaching the next line fails the test.
      ParseKeys(names);
      ADD_FAILURE() << "no error";
    } catch (const UsageError& e) {
      EXPECT_THAT(e.what(), HasSubstr("unknown key name"));
    }
  }
}

}  // namespace
}  // namespace qel::press_test
