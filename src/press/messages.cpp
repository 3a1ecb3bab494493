/*
 * Makes text fit to print and counts fit to read. Printable walks the text one UTF-8 character at
 * a time with DecodeUtf8, copying printable characters and escaping controls and bad bytes. Plural
 * builds on WithThousands. PrintReport counts each kind's lines in a first pass, then prints in
 * order up to ShownOfOneKind of each kind and one summary line in place of the rest.
 */
#include "press/messages.h"

#include <cstdio>
#include <map>
#include <ostream>

#include "press/utf8.h"

namespace qel {
namespace {

constexpr char32_t Escape = 0x1B;
constexpr char32_t Delete = 0x7F;
constexpr char32_t LastC1 = 0x9F;

std::string Code(const char* format, unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string EscapedControl(char32_t ch) {
  switch (ch) {
    case Escape: return "\\e";
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    default: return ch < 0x80 ? Code("\\x%02x", ch) : Code("\\u%04x", ch);
  }
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::optional<DecodedChar> decoded = DecodeUtf8(text);
    if (!decoded) {
      // A byte that begins no well-formed character is escaped alone, and decoding starts again at
      // the next byte, so one bad byte does not swallow the characters after it.
      out += Code("\\x%02x", static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    const char32_t ch = decoded->ch;
    if (ch < 0x20 || (ch >= Delete && ch <= LastC1)) {
      out += EscapedControl(ch);
    } else {
      out.append(text.substr(0, decoded->size));
    }
    text.remove_prefix(decoded->size);
  }
  return out;
}

std::string WithThousands(std::int64_t count) {
  // Commas go in from the right, so earlier insert positions stay valid: 1234567 takes one at 4
  // ("1234,567"), then one at 1 ("1,234,567").
  std::string digits = std::to_string(count < 0 ? -count : count);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return (count < 0 ? "-" : "") + digits;
}

std::string Plural(std::int64_t count, const std::string& noun) {
  return WithThousands(count) + " " + noun + (count == 1 ? "" : "s");
}

void PrintReport(std::ostream& out, const std::vector<ReportLine>& lines, bool all, const std::string& prefix) {
  // The totals come first because a kind's summary line stands where its 21st line would be,
  // before its later lines are met. With 25 lines of one kind, 20 print, the 21st becomes "... and
  // 5 more", and the last 4 are dropped.
  std::map<std::string_view, int> total;
  for (const ReportLine& line : lines) ++total[line.kind];
  std::map<std::string_view, int> shown;
  for (const ReportLine& line : lines) {
    const int count = ++shown[line.kind];
    if (all || count <= ShownOfOneKind) {
      out << Printable(line.text) << '\n';
    } else if (count == ShownOfOneKind + 1) {
      out << Printable(prefix + "... and " + WithThousands(total[line.kind] - ShownOfOneKind) +
                       " more of the same kind")
          << '\n';
    }
  }
}

}  // namespace qel
