#include "press/screen_format.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "console/cp437.h"

namespace qel {
namespace {

struct PcColor {
  int ansi;  // 0-7, or 8-15 for the bright ones
  std::uint32_t rgb;
};

// The PC text palette in the renderer's ANSI mapping, and VGA's own RGB.
constexpr std::array<PcColor, 16> Palette{{
    {0, 0x000000}, {4, 0x0000AA}, {2, 0x00AA00}, {6, 0x00AAAA},
    {1, 0xAA0000}, {5, 0xAA00AA}, {3, 0xAA5500}, {7, 0xAAAAAA},
    {8, 0x555555}, {12, 0x5555FF}, {10, 0x55FF55}, {14, 0x55FFFF},
    {9, 0xFF5555}, {13, 0xFF55FF}, {11, 0xFFFF55}, {15, 0xFFFFFF},
}};

// A cell's colours as the screen shows them: backgrounds 8-15 show as
// 0-7, and the reader never picks a blinking foreground (16-31).
struct Look {
  int foreground;
  int background;
  bool operator==(const Look&) const = default;
};

Look LookOf(const Cell& cell) { return {cell.foreground & 15, cell.background & 7}; }

std::string Sgr(const Look& look) {
  const int foreground = Palette[look.foreground].ansi;
  const int background = Palette[look.background].ansi;
  const int code = foreground < 8 ? 30 + foreground : 90 + foreground - 8;
  return "\x1b[" + std::to_string(code) + ";" + std::to_string(40 + background) + "m";
}

std::string Rgb(int pc) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(Palette[pc].rgb));
  return text;
}

void AppendEscaped(std::string& out, std::uint8_t code) {
  switch (code) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += Cp437ToUtf8(code);
  }
}

std::string HtmlRow(const Screen& screen, int row) {
  std::string out = "<div>";
  for (int column = 1; column <= ScreenColumns;) {
    const Look look = LookOf(screen.At(row, column));
    out += "<span style=\"color:" + Rgb(look.foreground) + ";background:" + Rgb(look.background) + "\">";
    for (; column <= ScreenColumns && LookOf(screen.At(row, column)) == look; ++column) {
      AppendEscaped(out, screen.At(row, column).ch);
    }
    out += "</span>";
  }
  return out + "</div>\n";
}

// Each row a block of fixed height and each run of one colour an inline
// block of that height, so that backgrounds tile with no gaps whatever the
// font's own line height.
constexpr std::string_view HtmlHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>qel-press preview</title>
<style>
body { margin: 0; padding: 16px; background: #202020; }
.screen { display: inline-block; font-family: "DejaVu Sans Mono", "Liberation Mono", monospace;
  font-size: 16px; line-height: 19px; }
.screen div { height: 19px; white-space: pre; }
.screen span { display: inline-block; height: 19px; vertical-align: top; }
</style>
</head>
<body>
<div class="screen">
)";

constexpr std::string_view HtmlTail = "</div>\n</body>\n</html>\n";

}  // namespace

std::string ScreenAsText(const Screen& screen) { return screen.Text() + "\n"; }

std::string ScreenAsAnsi(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= ScreenRows; ++row) {
    std::optional<Look> current;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const Cell& cell = screen.At(row, column);
      if (LookOf(cell) != current) out += Sgr(LookOf(cell));
      current = LookOf(cell);
      out += Cp437ToUtf8(cell.ch);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

std::string ScreenAsHtml(const Screen& screen) {
  std::string out(HtmlHead);
  for (int row = 1; row <= ScreenRows; ++row) out += HtmlRow(screen, row);
  return out + std::string(HtmlTail);
}

}  // namespace qel
