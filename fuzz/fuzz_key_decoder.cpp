// Arbitrary terminal bytes with arbitrary timing through the key decoder.
// Input: the bytes, in chunks; a byte 0xFE ends a chunk and the byte after
// it is the pause, in milliseconds, before the next one (0xFE never comes
// from a UTF-8 terminal). After every chunk the keys are taken as the
// console takes them.
//
// Properties: every key is a string the console defines (one character
// other than NUL, or NUL and a PC scan code); the decoder never asks to wait
// longer than the Esc delay, and once that has passed nothing is left
// undecided; how the bytes were cut into chunks, when none is late, does not
// change the keys; and whatever came before, a key typed alone after a pause
// comes out as itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "require.h"

namespace qel::fuzz {
namespace {

constexpr unsigned char ChunkEnd = 0xFE;
constexpr int Delay = KeyDecoder::EscDelayMs;

struct Chunk {
  std::string bytes;
  int pauseMs = 0;  // before this chunk
};

std::vector<Chunk> Chunks(std::string_view data) {
  std::vector<Chunk> chunks(1);
  for (std::size_t at = 0; at < data.size(); ++at) {
    if (static_cast<unsigned char>(data[at]) != ChunkEnd) {
      chunks.back().bytes += data[at];
      continue;
    }
    chunks.push_back({});
    if (++at < data.size()) chunks.back().pauseMs = static_cast<unsigned char>(data[at]) % 64;
  }
  return chunks;
}

// The PC keyboard's extended codes: Alt with a key (1, 14-53), Ctrl-@ (3),
// Shift-Tab (15), the F keys and the cursor and editing keys with their
// Shift, Ctrl and Alt forms (59-68, 71-166, Alt with keypad * is 55).
bool IsScanCode(unsigned char code) {
  return code == 1 || code == 3 || (code >= 14 && code <= 53 && code != 29 && code != 42) || code == 55 ||
         (code >= 59 && code <= 68) || (code >= 71 && code <= 166);
}

void CheckKey(const std::string& key) {
  const bool ordinary = key.size() == 1 && key[0] != '\0';
  const bool extended = key.size() == 2 && key[0] == '\0' && IsScanCode(static_cast<unsigned char>(key[1]));
  Require(ordinary || extended, "a key string of a defined form");
}

void TakeKeys(KeyDecoder& decoder, std::int64_t now, std::vector<std::string>& keys) {
  for (std::string key = decoder.Next(now); !key.empty(); key = decoder.Next(now)) {
    CheckKey(key);
    keys.push_back(std::move(key));
  }
  const int wait = decoder.MsUntilDecided(now);
  Require(wait >= -1 && wait <= Delay, "never a wait past the Esc delay");
}

// Feeds the chunks as the console would and returns the keys; the decoder
// is left settled.
std::vector<std::string> Decode(KeyDecoder& decoder, const std::vector<Chunk>& chunks, std::int64_t& now) {
  std::vector<std::string> keys;
  for (const Chunk& chunk : chunks) {
    now += chunk.pauseMs;
    TakeKeys(decoder, now, keys);
    decoder.Feed(chunk.bytes, now);
    TakeKeys(decoder, now, keys);
  }
  now += Delay;
  TakeKeys(decoder, now, keys);
  Require(decoder.MsUntilDecided(now) == -1, "nothing undecided once the Esc delay has passed");
  return keys;
}

void CheckStream(std::string_view data) {
  const std::vector<Chunk> chunks = Chunks(data);
  KeyDecoder decoder;
  std::int64_t now = 0;
  const std::vector<std::string> keys = Decode(decoder, chunks, now);

  // The same bytes with every pause dropped, in the same chunks and in one.
  std::vector<Chunk> prompt = chunks;
  std::string all;
  for (Chunk& chunk : prompt) {
    chunk.pauseMs = 0;
    all += chunk.bytes;
  }
  KeyDecoder chunked, whole;
  std::int64_t chunkedNow = 0, wholeNow = 0;
  Require(Decode(chunked, prompt, chunkedNow) == Decode(whole, {{all, 0}}, wholeNow),
          "the cut into chunks does not change the keys");

  std::vector<std::string> after;
  now += Delay;
  decoder.Feed("q", now);
  now += Delay;
  TakeKeys(decoder, now, after);
  Require(after == std::vector<std::string>{"q"}, "a key typed alone after a pause is itself");
}

}  // namespace
}  // namespace qel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qel::fuzz::CheckStream(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
