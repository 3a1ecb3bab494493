#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Canonical composition (Unicode's NFC) of short runs of a source: a letter
// and the marks written after it become the one character they stand for,
// as most editors save it. Holds its buffers for the next run.
class Composition {
 public:
  // The NFC form of `utf8`, which must be well-formed UTF-8, as code points.
  const std::u32string& Of(std::string_view utf8);

  // Whether `next` changes what `utf8` composes to when written after it:
  // a letter and a vowel sign that compose, say.
  bool Joins(std::string_view utf8, std::string_view next);

  // Unicode's canonical combining class: 0 for a letter, a sign or any
  // character that starts a new one, and above 0 for a combining mark.
  static int CombiningClass(char32_t ch);

  // Whether `ch` may go on the character before it, as a mark, a vowel
  // sign or a jamo after a syllable's first: only such a character can
  // compose with what is before it (a box-drawing character never does).
  static bool MayGoOn(char32_t ch);

  static std::string Utf8(std::u32string_view chars);

 private:
  std::vector<std::int32_t> buffer_;
  std::u32string composed_;
  std::u32string apart_;
  std::string joined_;
};

}  // namespace qel
