#pragma once

#include <array>

namespace qel {

// The PC text palette: each colour's ANSI colour index (8-15 the bright
// ones) and its exact VGA RGB.
struct PcColor {
  int ansi;
  int red, green, blue;
};

inline constexpr std::array<PcColor, 16> PcPalette = {{
    {0, 0x00, 0x00, 0x00},   // 0 black
    {4, 0x00, 0x00, 0xAA},   // 1 blue
    {2, 0x00, 0xAA, 0x00},   // 2 green
    {6, 0x00, 0xAA, 0xAA},   // 3 cyan
    {1, 0xAA, 0x00, 0x00},   // 4 red
    {5, 0xAA, 0x00, 0xAA},   // 5 magenta
    {3, 0xAA, 0x55, 0x00},   // 6 brown
    {7, 0xAA, 0xAA, 0xAA},   // 7 light grey
    {8, 0x55, 0x55, 0x55},   // 8 dark grey
    {12, 0x55, 0x55, 0xFF},  // 9 light blue
    {10, 0x55, 0xFF, 0x55},  // 10 light green
    {14, 0x55, 0xFF, 0xFF},  // 11 light cyan
    {9, 0xFF, 0x55, 0x55},   // 12 light red
    {13, 0xFF, 0x55, 0xFF},  // 13 light magenta
    {11, 0xFF, 0xFF, 0x55},  // 14 yellow
    {15, 0xFF, 0xFF, 0xFF},  // 15 bright white
}};

// The SGR parameters that show a colour by its ANSI index: 30-37 and the
// bright 90-97 for a foreground, 40-47 for a background.
constexpr int AnsiForegroundCode(const PcColor& color) {
  return color.ansi < 8 ? 30 + color.ansi : 90 + color.ansi - 8;
}
constexpr int AnsiBackgroundCode(const PcColor& color) { return 40 + color.ansi; }

}  // namespace qel
