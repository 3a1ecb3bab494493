// Arbitrary text as an index line's position field. The reader either gives
// a finite 4-byte real or raises the program's failure, and its result obeys
// what the field's rules imply: letters count in either case, the decimal
// form skips blanks, tabs and line feeds wherever they stand, a field of
// digits and blanks is that whole number, a decimal field with neither point
// nor exponent is whole. Nearest-even rounding is checked on the value read
// and on any float the input's first four bytes spell.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "news/position_field.h"
#include "require.h"

namespace qel::fuzz {
namespace {

struct Outcome {
  bool failed = false;
  float value = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome Read(std::string_view field) {
  try {
    return {false, ReadPositionField(field)};
  } catch (const Failure&) {
    return {true, 0};
  }
}

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Upper(std::string_view field) {
  std::string upper(field);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string WithoutBlanks(std::string_view field) {
  std::string kept;
  for (char c : field) {
    if (!IsSkipped(c)) kept += c;
  }
  return kept;
}

bool IsDecimalForm(std::string_view field) {
  const std::string kept = WithoutBlanks(field);
  return kept.empty() || kept[0] != '&';
}

// The whole number that a field of digits and blanks spells (at most nine
// digits), or -1 for any other field.
std::int64_t DigitsValue(std::string_view field) {
  std::int64_t value = 0;
  int digits = 0;
  for (char c : field) {
    if (IsSkipped(c)) continue;
    if (!IsDigit(c) || ++digits > 9) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

void CheckRounding(float value) {
  const std::int64_t whole = RoundHalfEven(value);
  if (std::isnan(value)) return Require(whole == std::numeric_limits<std::int64_t>::min(), "NaN rounds to the lowest");
  if (std::fabs(value) >= 0x1p62f) return;  // saturation and the float grid take over there
  const double off = static_cast<double>(value) - static_cast<double>(whole);
  Require(std::fabs(off) <= 0.5, "rounding goes to a nearest whole number");
  if (std::fabs(off) == 0.5) Require(whole % 2 == 0, "an exact half goes to the even neighbour");
}

void CheckField(std::string_view field) {
  const Outcome outcome = Read(field);
  if (!outcome.failed) {
    Require(std::isfinite(outcome.value), "a value read is finite");
    CheckRounding(outcome.value);
  }
  Require(Read(Upper(field)) == outcome, "letters count in either case");
  if (!IsDecimalForm(field)) return;
  Require(Read(WithoutBlanks(field)) == outcome, "the decimal form skips blanks wherever they stand");
  if (const std::int64_t digits = DigitsValue(field); digits >= 0) {
    Require(!outcome.failed && outcome.value == static_cast<float>(digits), "digits and blanks give their number");
  }
  if (!outcome.failed && field.find_first_of(".EeDd") == std::string_view::npos) {
    Require(outcome.value == std::trunc(outcome.value), "no point and no exponent give a whole number");
  }
}

}  // namespace
}  // namespace qel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view field(reinterpret_cast<const char*>(data), size);
  qel::fuzz::CheckField(field);
  if (size >= sizeof(float)) {
    float bits;
    std::memcpy(&bits, data, sizeof bits);
    qel::fuzz::CheckRounding(bits);
  }
  return 0;
}
