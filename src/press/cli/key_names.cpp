/*
 * Turns the blank-separated key names given to preview --keys into the bytes a terminal sends.
 * Each name is looked up in a fixed table of xterm forms; otherwise it is taken as itself when it
 * is exactly one UTF-8 character.
 */
#include "press/cli/key_names.h"

#include <array>
#include <optional>

#include "console/keys.h"
#include "base/utf8.h"
#include "press/cli/errors.h"

namespace qel {
namespace {

struct NamedKey {
  std::string_view name;
  std::string_view bytes;
};

// The forms xterm sends, which every terminal's variants are folded to.
constexpr std::array<NamedKey, 24> NamedKeys{{
    {"Up", keys::xterm::Up},       {"Down", keys::xterm::Down},   {"Right", keys::xterm::Right},
    {"Left", keys::xterm::Left},   {"Home", keys::xterm::Home},   {"End", keys::xterm::End},
    {"PgUp", "\x1b[5~"},          {"PgDn", "\x1b[6~"},          {"Enter", keys::xterm::Enter},
    {"Esc", keys::xterm::Esc},     {"Tab", "\t"},                {"Space", " "},
    {"F1", "\x1bOP"},     {"F2", "\x1bOQ"},     {"F3", "\x1bOR"},      {"F4", "\x1bOS"},
    {"F5", "\x1b[15~"},   {"F6", "\x1b[17~"},   {"F7", "\x1b[18~"},    {"F8", "\x1b[19~"},
    {"F9", "\x1b[20~"},   {"F10", "\x1b[21~"},  {"F11", "\x1b[23~"},   {"F12", "\x1b[24~"},
}};

std::optional<std::string> KeyBytes(std::string_view name) {
  for (const NamedKey& key : NamedKeys) {
    if (key.name == name) return std::string(key.bytes);
  }
  const std::optional<DecodedChar> decoded = DecodeUtf8(name);
  // The decoded size must cover the whole name, so "ab" is refused while "é", two bytes long,
  // passes.
  if (decoded && decoded->size == name.size()) return std::string(name);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> ParseKeys(std::string_view names) {
  std::vector<std::string> keys;
  while (!names.empty()) {
    // Runs of blanks are skipped, and each name ends at the next blank or at the end. So "Down
    // Enter" gives two keys, and trailing blanks give none.
    const std::size_t start = names.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    names.remove_prefix(start);
    const std::string_view name = names.substr(0, names.find(' '));
    names.remove_prefix(name.size());
    std::optional<std::string> bytes = KeyBytes(name);
    if (!bytes) throw UsageError("unknown key name \"" + std::string(name) + "\"");
    keys.push_back(std::move(*bytes));
  }
  return keys;
}

}  // namespace qel
