#pragma once

namespace qel {

// A foreground and a background of the PC palette.
struct Colors {
  int foreground;
  int background;
};

// The reader's colours, by what they paint.
namespace colors {
inline constexpr Colors MenuScreen{15, 1};   // bright white on blue: the menu's screen
inline constexpr Colors TitleLine{10, 1};    // light green on blue
inline constexpr Colors Rule{14, 1};         // yellow on blue: rows 2 and 24
inline constexpr Colors Frame{14, 0};        // yellow on black: the menu window
inline constexpr Colors Title{12, 0};        // light red on black
inline constexpr Colors Highlight{15, 12};   // bright white on light red, shown as red
inline constexpr Colors Prompt{14, 1};       // yellow on blue: row 25 under an article
inline constexpr Colors ErrorWindow{1, 7};   // blue on light grey
inline constexpr Colors Plain{7, 0};         // light grey on black: the screen left at the end
}  // namespace colors

}  // namespace qel
