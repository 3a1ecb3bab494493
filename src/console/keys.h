#pragma once

#include <string_view>

// The keys the program acts on, by name, so that a search for a key finds
// every place it acts.
namespace qel::keys {

// As PollKey returns them: one character for an ordinary key, character 0
// and the PC scan code for a cursor or editing key.
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Up{"\0\x48", 2};
inline constexpr std::string_view Down{"\0\x50", 2};
inline constexpr std::string_view Left{"\0\x4B", 2};
inline constexpr std::string_view Right{"\0\x4D", 2};
inline constexpr std::string_view Home{"\0\x47", 2};
inline constexpr std::string_view End{"\0\x4F", 2};

// As an xterm sends them: the form the key decoder folds every terminal's
// variants to, and the one to type when a terminal is driven by a program.
namespace xterm {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Right = "\x1b[C";
inline constexpr std::string_view Left = "\x1b[D";
inline constexpr std::string_view Home = "\x1b[H";
inline constexpr std::string_view End = "\x1b[F";
}  // namespace xterm

}  // namespace qel::keys
