#include "news/position_field.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/failure.h"

namespace qel {
namespace {

// A number as read, before its type mark is checked.
struct Number {
  double value = 0;
  bool whole = true;  // neither a decimal point nor an exponent
  char mark = '\0';   // the character right after the number
};

bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The decimal form skips blanks, tabs and line feeds wherever they stand.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  // The next character that is not skipped; '\0' at the end.
  char Next() {
    while (at < text.size() && IsSkipped(text[at])) ++at;
    return at < text.size() ? text[at] : '\0';
  }
};

int DigitValue(char c, int base) {
  const char upper = Upper(c);
  int value = base;
  if (IsDigit(upper)) value = upper - '0';
  if (upper >= 'A' && upper <= 'F') value = upper - 'A' + 10;
  return value < base ? value : -1;
}

// After the ampersand: H for hexadecimal, else octal, an O being skipped.
// No blanks are skipped here.
Number ReadRadix(std::string_view text) {
  std::size_t at = 0;
  int base = 8;
  if (at < text.size() && Upper(text[at]) == 'H') {
    base = 16;
    ++at;
  } else if (at < text.size() && Upper(text[at]) == 'O') {
    ++at;
  }
  Number number;
  for (int digit; at < text.size() && (digit = DigitValue(text[at], base)) >= 0; ++at) {
    number.value = number.value * base + digit;
  }
  number.mark = at < text.size() ? text[at] : '\0';
  return number;
}

// Saturates far beyond any 4-byte real, so long digit runs cannot overflow.
int ReadExponent(Cursor& cursor) {
  const bool negative = cursor.Next() == '-';
  if (cursor.Next() == '+' || cursor.Next() == '-') ++cursor.at;
  int exponent = 0;
  for (char c = cursor.Next(); IsDigit(c); c = cursor.Next()) {
    exponent = std::min(exponent * 10 + (c - '0'), 99999);
    ++cursor.at;
  }
  return negative ? -exponent : exponent;
}

// The value of 0.<digits> x 10^scale, correctly rounded to a double.
double ScaledValue(std::string_view digits, std::int64_t scale) {
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  digits.remove_prefix(first);
  scale -= static_cast<std::int64_t>(first);
  // Outside these bounds the double is not needed: the value is at least
  // 10^39 (beyond any 4-byte real) or below 10^-50 (a 4-byte real's 0).
  if (scale > 39) return std::numeric_limits<double>::infinity();
  if (scale < -50) return 0;
  const std::string text = "0." + std::string(digits) + "e" + std::to_string(scale);
  // strtod in the C locale rather than std::from_chars: the same correctly
  // rounded double, without the library code and libm that from_chars
  // links into the reader. newlocale of "C" allocates nothing.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c != locale_t{} ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

Number ReadDecimal(std::string_view text) {
  Cursor cursor{text};
  const bool negative = cursor.Next() == '-';
  if (cursor.Next() == '+' || cursor.Next() == '-') ++cursor.at;
  std::string digits;
  std::int64_t digitsBeforePoint = 0;
  bool point = false;
  for (char c = cursor.Next(); IsDigit(c) || (c == '.' && !point); c = cursor.Next()) {
    ++cursor.at;
    if (c == '.') {
      point = true;
    } else {
      digits += c;
      if (!point) ++digitsBeforePoint;
    }
  }
  const bool exponentMark = Upper(cursor.Next()) == 'E' || Upper(cursor.Next()) == 'D';
  int exponent = 0;
  if (exponentMark) {
    ++cursor.at;
    exponent = ReadExponent(cursor);
  }
  const double magnitude = ScaledValue(digits, digitsBeforePoint + exponent);
  return {negative ? -magnitude : magnitude, !point && !exponentMark, cursor.Next()};
}

void CheckTypeMark(const Number& number) {
  if (number.mark == '%' && !(number.whole && number.value >= -32768 && number.value <= 32767)) {
    throw Failure("position field: the % mark needs a whole number from -32768 to 32767");
  }
  if (number.mark == '&' && !number.whole) {
    throw Failure("position field: the & mark needs a whole number");
  }
}

}  // namespace

float ReadPositionField(std::string_view field) {
  Cursor cursor{field};
  const Number number =
      cursor.Next() == '&' ? ReadRadix(field.substr(cursor.at + 1)) : ReadDecimal(field);
  CheckTypeMark(number);
  if (!(std::fabs(number.value) <= std::numeric_limits<float>::max())) {
    throw Failure("position field: the value is beyond a 4-byte real");
  }
  return static_cast<float>(number.value);
}

std::int64_t RoundHalfEven(float value) {
  constexpr float Limit = 0x1p63f;  // 2^63, the first float beyond int64
  if (!(value >= -Limit)) return std::numeric_limits<std::int64_t>::min();
  if (value >= Limit) return std::numeric_limits<std::int64_t>::max();
  const double below = std::floor(static_cast<double>(value));
  const double fraction = static_cast<double>(value) - below;
  auto whole = static_cast<std::int64_t>(below);
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  return whole;
}

}  // namespace qel
