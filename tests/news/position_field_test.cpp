/*
 * Checks how ReadPositionField turns a text field into a float. In decimal it skips blanks, tabs
 * and line feeds, takes E or D exponents and the marks %, &, # and !, reads &H, &O and & as
 * hexadecimal and octal, and stops at the first character that cannot go on. A second table pairs
 * fields with a word of the failure they must raise. RoundHalfEven is checked for halves going to
 * even and for clamping to the 64-bit range, where NaN gives the minimum.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.h"
#include "news/position_field.h"

namespace qel {
namespace {

using ::qel::testing::FailureText;
using ::qel::testing::Quoted;
using ::testing::HasSubstr;

struct FieldCase {
  std::string field;
  float value;
};

// Values are compared with float equality, so each expected value is a float literal that the
// parser must produce exactly. For the prefixed forms, "&H1G" gives 1 because G cannot continue a
// hex number, and "&8" gives 0 because 8 is not an octal digit.
const std::vector<FieldCase> FieldCases = {
    // Decimal: blanks, tabs and line feeds are skipped anywhere.
    {"  431", 431}, {"00431", 431}, {"4 3 1", 431}, {"\t\n431", 431}, {"4\t3\n1", 431},
    {"431ab", 431}, {"abcde", 0}, {"-1234", -1234}, {" 12.5", 12.5f}, {"+ 4 2", 42},
    {"- 4 2", -42}, {".5", 0.5f}, {"0.1", 0.1f}, {"", 0}, {"     ", 0}, {"--5", 0},
    // A second point ends the number; so does anything that cannot go on.
    {"1.2.3", 1.2f}, {"12.5.", 12.5f}, {"1E2E3", 100}, {"1E2.5", 100},
    // Exponents: E or D, either case, optional sign; no digits means 0.
    {"12E  ", 12}, {"12e+ ", 12}, {"1E2", 100}, {"1d2", 100}, {"1 E 2", 100}, {"1D-2", 0.01f},
    {"5E-99", 0}, {"1E-999", 0}, {"0E999", 0}, {"3.4E38", 3.4e38f},
    // Type marks that fit their number.
    {"12#", 12}, {"1.5!", 1.5f}, {"1E2#", 100}, {"12 %", 12}, {"-3%", -3}, {"12&", 12},
    {"32767%", 32767}, {"-32768%", -32768}, {"%", 0}, {"#####", 0},
    // Hexadecimal and octal: no blanks skipped after the ampersand.
    {"&H1F", 31}, {"&h1f", 31}, {"  &HF", 15}, {"&HFFF", 4095}, {"&H 1F", 0}, {"&H1 F", 1},
    {"&H1G", 1}, {"&O777", 511}, {"&o17", 15}, {"&17", 15}, {"&7777", 4095}, {"&8", 0},
    {"&19", 1}, {"&HFF%", 255}, {"&HF&", 15}, {"&H", 0},
};

// gtest names each parameter by its quoted field, with control bytes shown as \xNN instead of raw.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << Quoted(c.field); }

class PositionFieldValues : public ::testing::TestWithParam<FieldCase> {};

TEST_P(PositionFieldValues, ReadsTheNumber) {
  EXPECT_EQ(ReadPositionField(GetParam().field), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(PositionField, PositionFieldValues, ::testing::ValuesIn(FieldCases));

struct FailingField {
  std::string field;
  const char* why;
};

// The word need only appear in the failure text. "% mark" is raised for a value that is not whole
// or lies outside -32768 to 32767; "4 0 0 0 0%" is 40000 once blanks are skipped. "& mark" is
// raised for values that are not whole. "4-byte real" is raised for magnitudes beyond a float,
// including a 32-digit hex number.
const std::vector<FailingField> FailingFields = {
    {"1.5%", "% mark"},   {"1E2%", "% mark"},   {"1E%", "% mark"},     {".%", "% mark"},
    {"32768%", "% mark"}, {"-32769%", "% mark"}, {"4 0 0 0 0%", "% mark"},
    {"1.5&", "& mark"},   {"1E2&", "& mark"},   {"1E39", "4-byte real"}, {"-4E38", "4-byte real"},
    {"9D99", "4-byte real"}, {"1E999", "4-byte real"}, {"&H" + std::string(32, 'F'), "4-byte real"},
};

void PrintTo(const FailingField& c, std::ostream* os) { *os << Quoted(c.field); }

class PositionFieldFailures : public ::testing::TestWithParam<FailingField> {};

TEST_P(PositionFieldFailures, RaiseTheFailure) {
  // GetParam is static, so the lambda needs no capture to reach the current case.
  EXPECT_THAT(FailureText([] { ReadPositionField(GetParam().field); }), HasSubstr(GetParam().why));
}

INSTANTIATE_TEST_SUITE_P(PositionField, PositionFieldFailures, ::testing::ValuesIn(FailingFields));

TEST(RoundHalfEven, TakesTheNearestWholeNumberAndHalvesToEven) {
  const std::vector<std::pair<float, std::int64_t>> cases = {
      {12.5f, 12},       {13.5f, 14},       {-0.5f, 0},      {0.5f, 0},      {1.5f, 2},
      {2.5f, 2},         {-1.5f, -2},       {-2.5f, -2},     {431, 431},     {-0.0f, 0},
      {12.499999f, 12},  {12.500001f, 13},  {0.49999997f, 0}, {-7.25f, -7},  {-7.75f, -8},
      {0x1p62f, std::int64_t{1} << 62},
  };
  // 2.5 going to 2 and 13.5 going to 14 show halves go to even. 12.499999f and 12.500001f sit just
  // either side of 12.5. 0x1p62f is 2^62, which converts exactly.
  for (const auto& [value, whole] : cases) EXPECT_EQ(RoundHalfEven(value), whole) << value;
}

TEST(RoundHalfEven, SaturatesBeyondSixtyFourBits) {
  constexpr auto Max = std::numeric_limits<std::int64_t>::max();
  constexpr auto Min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(RoundHalfEven(3e38f), Max);
  // 0x1p63f is 2^63, one past the int64 maximum, so it clamps to Max, while -2^63 is exactly Min.
  EXPECT_EQ(RoundHalfEven(0x1p63f), Max);
  EXPECT_EQ(RoundHalfEven(-0x1p63f), Min);
  EXPECT_EQ(RoundHalfEven(-3e38f), Min);
  // NaN gives Min, the same as large negative values.
  EXPECT_EQ(RoundHalfEven(std::nanf("")), Min);
}

}  // namespace
}  // namespace qel
