#include "press/cli/screen_format.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/html_text.h"
#include "console/cp437.h"
#include "console/palette.h"

namespace qel {
namespace {

// A cell's colours as the screen shows them: backgrounds 8-15 show as
// 0-7, and the reader never picks a blinking foreground (16-31).
struct Look {
  int foreground;
  int background;
  bool operator==(const Look&) const = default;
};

Look LookOf(const Cell& cell) { return {cell.foreground & 15, cell.background & 7}; }

std::string Sgr(const Look& look) {
  return "\x1b[" + std::to_string(AnsiForegroundCode(PcPalette[look.foreground])) + ";" +
         std::to_string(AnsiBackgroundCode(PcPalette[look.background])) + "m";
}

std::string Rgb(int pc) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(PcPalette[pc].red << 16 | PcPalette[pc].green << 8 | PcPalette[pc].blue));
  return text;
}

std::string HtmlRow(const Screen& screen, int row) {
  std::string out = "<div>";
  for (int column = 1; column <= ScreenColumns;) {
    const Look look = LookOf(screen.At(row, column));
    out += "<span style=\"color:" + Rgb(look.foreground) + ";background:" + Rgb(look.background) + "\">";
    for (; column <= ScreenColumns && LookOf(screen.At(row, column)) == look; ++column) {
      AppendHtml(out, Cp437ToUtf8(screen.At(row, column).ch));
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
