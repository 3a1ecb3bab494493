#include "console/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "console/cp437.h"
#include "console/terminal_answers.h"
#include "base/utf8.h"

namespace qel {
namespace {

constexpr char Esc = '\x1b';
// A sequence longer than this is garbage; its tail is skipped, not stored.
constexpr std::size_t MaxSequenceBytes = 64;

// Modifier bits as terminals number them (the parameter is 1 + bits).
constexpr int Shift = 1;
constexpr int Alt = 2;
constexpr int Ctrl = 4;
constexpr int LockBits = 64 | 128;    // Caps Lock, Num Lock: no bearing on the key
constexpr int Unmapped = 1 << 16;     // no PC code can stand for the key

// The PC codes of one non-text key: alone, with Shift, Ctrl or Alt. 0: none,
// so that a modified key is never taken for the plain one.
struct PcKey {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr PcKey Up{72, 0, 141, 152};
constexpr PcKey Down{80, 0, 145, 160};
constexpr PcKey Left{75, 0, 115, 155};
constexpr PcKey Right{77, 0, 116, 157};
constexpr PcKey Home{71, 0, 119, 151};
constexpr PcKey End{79, 0, 117, 159};
constexpr PcKey PgUp{73, 0, 132, 153};
constexpr PcKey PgDn{81, 0, 118, 161};
constexpr PcKey Ins{82, 0, 146, 162};
constexpr PcKey Del{83, 0, 147, 163};
constexpr PcKey Begin{76, 0, 143, 0};  // keypad 5 with Num Lock off
constexpr std::array<PcKey, 12> FKeys{{
    {59, 84, 94, 104}, {60, 85, 95, 105}, {61, 86, 96, 106}, {62, 87, 97, 107},
    {63, 88, 98, 108}, {64, 89, 99, 109}, {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
}};

// One key press before it becomes a key string: a non-text key or a
// character (a code-page-437 code), with modifier bits.
struct Press {
  const PcKey* pc = nullptr;
  int ch = 0;
  int bits = 0;
};

enum class Reply { None, KeyboardFlags, DeviceAttributes };

// What decoding found at the front of the bytes.
struct Step {
  std::size_t used = 0;  // 0: more bytes are needed
  std::optional<Press> press;
  Reply reply = Reply::None;
  bool overlong = false;  // a sequence past MaxSequenceBytes: skip its tail
};

constexpr Step NeedMore{};
Step Drop(std::size_t used) { return Step{used, std::nullopt}; }
Step Take(std::size_t used, Press press) { return Step{used, press}; }

int ModifierBits(int parameter) {
  if (parameter < 1 || parameter > 256) return Unmapped;
  int bits = (parameter - 1) & ~LockBits;
  return bits & ~(Shift | Alt | Ctrl) ? Unmapped : bits;
}

// The scan code Alt gives with a printable key on a PC keyboard, or 0.
std::uint8_t AltScanCode(int ch) {
  static constexpr std::string_view Letters = "qwertyuiop" "asdfghjkl" "zxcvbnm";
  static constexpr std::array<std::uint8_t, 26> LetterCodes{
      16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48,
      49, 50};
  static constexpr std::string_view Others = "1234567890-=[];'`\\,./";
  static constexpr std::array<std::uint8_t, 21> OtherCodes{
      120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 26, 27, 39, 40, 41, 43, 51, 52, 53};
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (auto at = Letters.find(static_cast<char>(ch)); ch < 128 && at != Letters.npos) {
    return LetterCodes[at];
  }
  if (auto at = Others.find(static_cast<char>(ch)); ch < 128 && at != Others.npos) {
    return OtherCodes[at];
  }
  return 0;
}

std::string Extended(std::uint8_t code) {
  return code ? std::string{'\0', static_cast<char>(code)} : std::string{};
}

std::string PcKeyString(const PcKey& key, int bits) {
  switch (bits) {
    case 0: return Extended(key.plain);
    case Shift: return Extended(key.shift);
    case Ctrl: return Extended(key.ctrl);
    case Alt: return Extended(key.alt);
    default: return {};
  }
}

// The text keys that keep a meaning of their own with modifiers.
std::string NamedCharString(int ch, int bits) {
  using namespace std::string_view_literals;
  struct Named {
    int ch;
    std::string_view plain, shift, ctrl, alt;
  };
  static constexpr std::array<Named, 4> Table{{
      {27, "\x1b", "", "", "\0\x01"sv},            // Esc
      {13, "\r", "", "\n", "\0\x1c"sv},            // Enter
      {9, "\t", "\0\x0f"sv, "\0\x94"sv, "\0\xa5"sv},  // Tab
      {8, "\b", "", "\x7f", "\0\x0e"sv},           // Backspace
  }};
  for (const Named& n : Table) {
    if (n.ch != ch) continue;
    switch (bits) {
      case 0: return std::string(n.plain);
      case Shift: return std::string(n.shift);
      case Ctrl: return std::string(n.ctrl);
      case Alt: return std::string(n.alt);
      default: return {};
    }
  }
  return {};
}

std::string CharString(int ch, int bits) {
  if (ch == 27 || ch == 13 || ch == 9 || ch == 8) return NamedCharString(ch, bits);
  if (bits == 0) return std::string(1, static_cast<char>(ch));
  if (ch < 32 || ch > 126) return {};
  if (bits & (Alt | Ctrl)) bits &= ~Shift;  // a PC keyboard ignores Shift here
  if (bits == Alt) return Extended(AltScanCode(ch));
  if (bits != Ctrl) return {};
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch >= 'a' && ch <= 'z') return std::string(1, static_cast<char>(ch - 'a' + 1));
  if (ch == '@' || ch == '2') return Extended(3);
  if (ch >= '[' && ch <= ']') return std::string(1, static_cast<char>(ch - '[' + 27));
  return {};
}

std::string KeyString(const Press& press) {
  if (press.bits & Unmapped) return {};
  return press.pc ? PcKeyString(*press.pc, press.bits) : CharString(press.ch, press.bits);
}

// ---- Control sequences -------------------------------------------------

constexpr int Absent = -1;

// The parameter bytes of a sequence: an optional private marker, then up to
// four ';' fields of which the first number is kept (':' sub-fields give
// alternate keys, except the second field's, which is the event type).
struct Params {
  char marker = 0;
  int count = 0;
  std::array<int, 4> value{Absent, Absent, Absent, Absent};
  int event = Absent;  // 1 press, 2 repeat, 3 release
  bool ok = true;
};

void AddDigit(int& number, char digit) {
  number = std::min((number == Absent ? 0 : number) * 10 + (digit - '0'), 1'000'000);
}

Params ReadParams(std::string_view text) {
  Params p;
  if (!text.empty() && text[0] >= '<') {
    p.marker = text[0];
    text.remove_prefix(1);
  }
  p.count = text.empty() ? 0 : 1;
  int field = 0;
  int sub = 0;
  for (char c : text) {
    if (c == ';') {
      ++field, ++p.count, sub = 0;
    } else if (c == ':') {
      ++sub;
    } else if (c < '0' || c > '9') {
      p.ok = false;
    } else if (field < 4 && sub == 0) {
      AddDigit(p.value[field], c);
    } else if (field == 1 && sub == 1) {
      AddDigit(p.event, c);
    }
  }
  return p;
}

const PcKey* TildeKey(int n) {
  switch (n) {
    case 1: case 7: return &Home;  // 7: rxvt
    case 2: return &Ins;
    case 3: return &Del;
    case 4: case 8: return &End;   // 8: rxvt
    case 5: return &PgUp;
    case 6: return &PgDn;
    case 11: case 12: case 13: case 14: case 15: return &FKeys[n - 11];
    case 17: case 18: case 19: case 20: case 21: return &FKeys[n - 12];
    case 23: case 24: return &FKeys[n - 13];
    default: return nullptr;
  }
}

const PcKey* LetterKey(char final) {
  switch (final) {
    case 'A': return &Up;
    case 'B': return &Down;
    case 'C': return &Right;
    case 'D': return &Left;
    case 'H': return &Home;
    case 'F': return &End;
    case 'E': case 'G': return &Begin;
    case 'P': case 'Q': case 'R': case 'S': return &FKeys[final - 'P'];
    default: return nullptr;
  }
}

std::optional<Press> PcPress(const PcKey* key, int bits) {
  if (!key) return std::nullopt;
  return Press{key, 0, bits};
}

// The keypad keys that the keyboard protocol reports by their own numbers.
std::optional<Press> KeypadPress(int code, int bits) {
  static constexpr int First = 57399;  // KP_0
  static constexpr std::string_view Chars = "0123456789./*-+\r=,";
  static constexpr std::array<const PcKey*, 11> Keys{&Left, &Right, &Up,  &Down, &PgUp, &PgDn,
                                                     &Home, &End,   &Ins, &Del,  &Begin};
  int at = code - First;
  if (at >= 0 && at < static_cast<int>(Chars.size())) return Press{nullptr, Chars[at], bits};
  at -= static_cast<int>(Chars.size());
  if (at >= 0 && at < static_cast<int>(Keys.size())) return Press{Keys[at], 0, bits};
  return std::nullopt;
}

// A key given by its Unicode number (CSI code ; mods u, and xterm's
// CSI 27 ; mods ; code ~).
std::optional<Press> CodepointPress(int code, int parameter) {
  int bits = ModifierBits(parameter);
  if (code == 127) return Press{nullptr, 8, bits};
  if (code == 27 || code == 13 || code == 9 || (code >= 32 && code <= 126)) {
    return Press{nullptr, code, bits};
  }
  if (auto keypad = KeypadPress(code, bits)) return keypad;
  int cp437 = code >= 160 && bits == 0 ? UnicodeToCp437(static_cast<char32_t>(code)) : -1;
  if (cp437 >= 128) return Press{nullptr, cp437, 0};
  return std::nullopt;
}

std::optional<Press> CsiPress(const Params& p, char final) {
  int mods = p.count >= 2 && p.value[1] != Absent ? p.value[1] : 1;
  switch (final) {
    case 'u':
      return p.count <= 3 ? CodepointPress(p.value[0], mods) : std::nullopt;
    case '~':
      if (p.value[0] == 27 && p.count == 3) return CodepointPress(p.value[2], mods);
      return p.count <= 2 ? PcPress(TildeKey(p.value[0]), ModifierBits(mods)) : std::nullopt;
    case '$': case '^': case '@': {  // rxvt: the final byte carries the modifiers
      int bits = final == '$' ? Shift : final == '^' ? Ctrl : Shift | Ctrl;
      return p.count == 1 ? PcPress(TildeKey(p.value[0]), bits) : std::nullopt;
    }
    case 'Z':
      return p.count <= 2 ? std::optional<Press>(Press{nullptr, 9, Shift | ModifierBits(mods)})
                          : std::nullopt;
    default:
      // The first number, when there is one, must be 1: CSI 3;5R is a cursor
      // report, never Ctrl-F3.
      if (p.count > 2 || (p.value[0] != Absent && p.value[0] != 1)) return std::nullopt;
      return PcPress(LetterKey(final), ModifierBits(mods));
  }
}

std::optional<Press> Ss3Press(const Params& p, char final) {
  int mods = p.count == 1 ? p.value[0] : p.count == 2 ? p.value[1] : 1;
  int bits = ModifierBits(mods == Absent ? 1 : mods);
  static constexpr std::string_view KeypadFinals = "pqrstuvwxyjklmnoMX";
  static constexpr std::string_view KeypadChars = "0123456789*+,-./\r=";
  if (auto at = KeypadFinals.find(final); at != KeypadFinals.npos) {
    return Press{nullptr, KeypadChars[at], bits};
  }
  switch (final) {  // rxvt's Ctrl with the arrows
    case 'a': return PcPress(&Up, Ctrl);
    case 'b': return PcPress(&Down, Ctrl);
    case 'c': return PcPress(&Right, Ctrl);
    case 'd': return PcPress(&Left, Ctrl);
    default: return PcPress(LetterKey(final), bits);
  }
}

Step Interpret(std::string_view seq, std::size_t paramsEnd) {
  bool csi = seq[1] == '[';
  char final = seq.back();
  Params p = ReadParams(seq.substr(2, paramsEnd - 2));
  if (!p.ok || paramsEnd + 1 != seq.size()) return Drop(seq.size());  // intermediates: none of ours
  if (csi && p.marker == '?' && final == 'u') return Step{seq.size(), std::nullopt, Reply::KeyboardFlags};
  if (IsDeviceAttributesAnswer(seq)) return Step{seq.size(), std::nullopt, Reply::DeviceAttributes};
  if (p.marker || p.event == 3) return Drop(seq.size());  // other replies; key releases
  return Step{seq.size(), csi ? CsiPress(p, final) : Ss3Press(p, final)};
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
Step DecodeLinuxFKey(std::string_view s, bool settled) {
  if (s.size() < 4) return settled ? Drop(s.size()) : NeedMore;
  char c = s[3];
  if (c >= 'A' && c <= 'E') return Take(4, Press{&FKeys[c - 'A']});
  return Drop(c >= 0x40 && c <= 0x7e ? 4 : 3);
}

// ESC [ or ESC O, then parameter bytes 0x30-0x3F, intermediates 0x20-0x2F
// and one final byte 0x40-0x7E.
Step DecodeSequence(std::string_view s, bool settled) {
  if (s[1] == '[' && s.size() >= 3 && s[2] == '[') return DecodeLinuxFKey(s, settled);
  std::size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3f) ++i;
  std::size_t paramsEnd = i;
  // rxvt ends Shift with a key by '$', which is otherwise an intermediate byte.
  bool numbers = i > 2 && s[2] >= '0' && s[2] <= '9';
  if (i < MaxSequenceBytes && i < s.size() && s[1] == '[' && numbers && s[i] == '$') {
    return Interpret(s.substr(0, i + 1), paramsEnd);
  }
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2f) ++i;
  // Over-long is garbage whether its final byte came in the same read or a
  // later one: the keys must not depend on how reads cut the bytes.
  if (i >= MaxSequenceBytes) return Step{i, std::nullopt, Reply::None, true};
  if (i == s.size()) {
    if (!settled) return NeedMore;
    // ESC [ or ESC O alone is Esc, then that key; a sequence cut short is dropped.
    return i == 2 ? Take(1, Press{nullptr, 27}) : Drop(i);
  }
  if (s[i] < 0x40 || s[i] > 0x7e) return Drop(i);  // the stray byte is decoded anew
  return Interpret(s.substr(0, i + 1), paramsEnd);
}

Step DecodeCharacter(std::string_view s, bool settled) {
  const Utf8Front front = ReadUtf8(s);
  if (front.kind == Utf8Front::Kind::Truncated) return settled ? Drop(front.size) : NeedMore;
  if (front.kind == Utf8Front::Kind::Invalid) return Drop(front.size);
  // Only codes 128-255: a glyph of a control code (the arrow that is code
  // 27, say) must not act as that control key.
  int code = UnicodeToCp437(front.ch);
  return code >= 128 ? Take(front.size, Press{nullptr, code}) : Drop(front.size);
}

Step DecodeByte(std::string_view s, bool settled) {
  auto b = static_cast<unsigned char>(s[0]);
  if (b >= 0x80) return DecodeCharacter(s, settled);
  if (b == 0) return Take(1, Press{nullptr, '@', Ctrl});  // Ctrl-@, 0;3 on a PC
  return Take(1, Press{nullptr, b == 0x7f ? 8 : b});
}

// ESC before a sequence starts that sequence; ESC before any other byte is
// the Esc key at once, and the byte is decoded anew. So Esc pressed and a
// key typed right after it (or both in one packet) is Esc and that key,
// never Alt with it: the reader binds no Alt key, and Esc must get a member
// out. ESC ESC is Esc pressed twice, which tmux sends at once after holding
// the first for its escape-time: the second is decided as any ESC is.
Step DecodeEscape(std::string_view s, bool settled) {
  if (s.size() == 1) return settled ? Take(1, Press{nullptr, 27}) : NeedMore;
  if (s[1] == '[' || s[1] == 'O') return DecodeSequence(s, settled);
  return Take(1, Press{nullptr, 27});
}

Step DecodeFront(std::string_view s, bool settled) {
  return s[0] == Esc ? DecodeEscape(s, settled) : DecodeByte(s, settled);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t nowMs) {
  SettleIfDue(nowMs);
  if (bytes.empty()) return;
  pending_.append(bytes);
  lastByteMs_ = nowMs;
  Decode(false);
}

std::string KeyDecoder::Next(std::int64_t nowMs) {
  SettleIfDue(nowMs);
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

int KeyDecoder::MsUntilDecided(std::int64_t nowMs) const {
  if (pending_.empty()) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(lastByteMs_ + EscDelayMs - nowMs, 0, EscDelayMs));
}

void KeyDecoder::SettleIfDue(std::int64_t nowMs) {
  if (nowMs - lastByteMs_ < EscDelayMs) return;
  skipping_ = false;  // a pause ends even an over-long sequence
  if (!pending_.empty()) Decode(true);
}

// Consumes parameter and intermediate bytes, then the final byte that ends
// the skipped sequence; any other byte ends the skip and is decoded anew.
std::string_view KeyDecoder::SkipOverlongTail(std::string_view bytes) {
  while (!bytes.empty() && bytes[0] >= 0x20 && bytes[0] <= 0x3f) bytes.remove_prefix(1);
  if (bytes.empty()) return bytes;
  skipping_ = false;
  if (bytes[0] >= 0x40 && bytes[0] <= 0x7e) bytes.remove_prefix(1);
  return bytes;
}

void KeyDecoder::Decode(bool settled) {
  std::string_view rest = pending_;
  while (!rest.empty()) {
    if (skipping_) {
      rest = SkipOverlongTail(rest);
      continue;
    }
    Step step = DecodeFront(rest, settled);
    if (step.used == 0) break;
    rest.remove_prefix(step.used);
    skipping_ = step.overlong;
    if (step.reply == Reply::KeyboardFlags) protocol_ = Protocol::Supported;
    if (step.reply == Reply::DeviceAttributes && protocol_ == Protocol::Unknown) {
      protocol_ = Protocol::Unsupported;
    }
    if (!step.press) continue;
    if (std::string key = KeyString(*step.press); !key.empty()) keys_.push_back(std::move(key));
  }
  pending_.erase(0, pending_.size() - rest.size());
}

}  // namespace qel
