#include "press/web/web_assets.h"

#include <cstdio>

#include "console/palette.h"
#include "console/screen.h"

namespace qel {
namespace {

std::string Hex(int pc) {
  const PcColor& c = PcPalette[static_cast<std::size_t>(pc)];
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  return text;
}

}  // namespace

std::string WebStyle() {
  std::string style(WebLayout);
  for (int pc = 0; pc < 16; ++pc) style += ".f" + std::to_string(pc) + "{--f:" + Hex(pc) + ";color:var(--f)}\n";
  for (int pc = 0; pc < 8; ++pc) style += ".b" + std::to_string(pc) + "{--b:" + Hex(pc) + ";background-color:var(--b)}\n";
  // A run of n cells is n whole cells wide, whatever the font's own
  // advance, so that every cell starts on a device pixel.
  for (int n = 1; n <= ScreenColumns; ++n) style += ".w" + std::to_string(n) + "{width:calc(" + std::to_string(n) + "*var(--w))}\n";
  return style;
}

}  // namespace qel
