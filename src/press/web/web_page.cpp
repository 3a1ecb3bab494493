#include "press/web/web_page.h"

#include <array>
#include <map>
#include <cstdint>
#include <string_view>

#include "base/html_text.h"
#include "console/cp437.h"
#include "console/palette.h"
#include "press/issue/cp437_text.h"
#include "press/web/digest.h"
#include "press/web/web_assets.h"

namespace qel {
namespace {

// The glyphs the page draws as boxes of colour rather than with the font,
// so that they join whatever the font and the zoom.
constexpr std::string_view BlockGlyphs = "\xDB\xDC\xDD\xDE\xDF";

bool IsBlock(std::uint8_t ch) { return BlockGlyphs.find(static_cast<char>(ch)) != std::string_view::npos; }

// A JSON string that may stand inside a <script> element: no "<" at all.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || c == '<') {
      constexpr std::string_view Hex = "0123456789abcdef";
      out += "\\u00";
      out += Hex[byte >> 4];
      out += Hex[byte & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

// A row as the script reads it: the background digit of the blanks that
// end it (which are left out), then each run of one look, each begun by a
// line feed (which no glyph is), the foreground in base 32 (16-31 blink),
// the background digit and the glyphs.
std::string RowData(const Screen& screen, int row) {
  struct Run {
    int foreground, background, block, from, to;
  };
  std::vector<Run> runs;
  for (int column = 1; column <= ScreenColumns; ++column) {
    const Cell& cell = screen.At(row, column);
    const int block = IsBlock(cell.ch) ? cell.ch : -1;
    const int background = cell.background & 7;
    if (!runs.empty() && runs.back().foreground == cell.foreground && runs.back().background == background &&
        runs.back().block == block) {
      runs.back().to = column;
    } else {
      runs.push_back({cell.foreground, background, block, column, column});
    }
  }
  const Run& last = runs.back();
  bool blanks = last.block < 0;
  for (int column = last.from; blanks && column <= last.to; ++column) blanks = screen.At(row, column).ch == ' ';
  std::string data(1, static_cast<char>('0' + last.background));
  if (blanks) runs.pop_back();
  constexpr std::string_view Base32 = "0123456789abcdefghijklmnopqrstuv";
  for (const Run& run : runs) {
    data += '\n';
    data += Base32[static_cast<std::size_t>(run.foreground & 31)];
    data += static_cast<char>('0' + run.background);
    for (int column = run.from; column <= run.to; ++column) data += Cp437ToUtf8(screen.At(row, column).ch);
  }
  return data;
}

struct TitleSpot {
  int row = 0, from = 0, to = 0, target = -1;
};

// Where title `i` stands in the menu, as the reader tells it, and the state
// Enter opens with it highlighted; an empty title is no place to tap.
TitleSpot Spot(const WebMachine& machine, int menu, std::size_t i) {
  TitleSpot spot;
  spot.target = machine.states[static_cast<std::size_t>(menu)].next[WebEnterKey];
  const ScreenSpan& span = machine.titles[i];
  if (span.to >= span.from) {
    spot.row = span.row;
    spot.from = span.from;
    spot.to = span.to;
  }
  return spot;
}

// The page of its article each state shows, for its address: a page
// break's own number; for the finish prompt, the page it ends (the first
// when the article fits on one), unless only Esc leads there, which shows
// no page; 0 elsewhere.
std::vector<int> ShownPages(const WebMachine& machine) {
  std::vector<int> pages;
  for (const WebState& state : machine.states) pages.push_back(state.kind == WebState::Kind::Page ? state.page : 0);
  for (const WebState& state : machine.states) {
    if (state.kind != WebState::Kind::Menu && state.kind != WebState::Kind::Page) continue;
    for (int k = 0; k < WebKeyCount; ++k) {
      const int next = state.next[static_cast<std::size_t>(k)];
      if (k == WebEscKey || machine.states[static_cast<std::size_t>(next)].kind != WebState::Kind::Finish) continue;
      pages[static_cast<std::size_t>(next)] = state.kind == WebState::Kind::Menu ? 1 : state.page + 1;
    }
  }
  return pages;
}

std::string Join(const std::vector<int>& values) {
  std::string out = "[";
  for (std::size_t k = 0; k < values.size(); ++k) out += (k ? "," : "") + std::to_string(values[k]);
  return out + "]";
}

// "r": each distinct row once; "s": each screen as its 25 rows.
std::string RowsAndScreens(const WebMachine& machine) {
  std::string rows = "\"r\":[", screens = "\"s\":[";
  std::map<std::string, int> ids;
  for (std::size_t s = 0; s < machine.screens.size(); ++s) {
    std::vector<int> screen;
    for (int row = 1; row <= ScreenRows; ++row) {
      const auto [it, added] = ids.try_emplace(RowData(machine.screens[s], row), static_cast<int>(ids.size()));
      if (added) {
        rows += ids.size() > 1 ? "," : "";
        AppendJsonString(rows, it->first);
      }
      screen.push_back(it->second);
    }
    screens += (s ? "," : "") + Join(screen);
  }
  return rows + "]," + screens + "]";
}

// "t": each state as the script reads it.
std::string States(const WebMachine& machine) {
  std::string out = "\"t\":[";
  const std::vector<int> pages = ShownPages(machine);
  for (std::size_t s = 0; s < machine.states.size(); ++s) {
    const WebState& state = machine.states[s];
    const int esc = state.kind == WebState::Kind::Page ? state.escape.from : 0;
    out += (s ? ",[" : "[") + std::to_string(state.screen) + "," + std::to_string(static_cast<int>(state.kind)) + "," +
           std::to_string(state.article) + "," + std::to_string(pages[s]) + "," + std::to_string(state.highlight) +
           "," + std::to_string(esc) + "," + Join({state.next.begin(), state.next.end()}) + "]";
  }
  return out + "]";
}

// "c": where each title stands and the state a click on it opens.
std::string Titles(const WebMachine& machine) {
  // The menus with each title highlighted, as Home and Down reach them.
  std::string out = "\"c\":[";
  int menu = machine.initial;
  for (std::size_t i = 0; i < machine.titles.size(); ++i) {
    menu = i == 0 ? machine.Follow(machine.initial, {WebHomeKey}) : machine.Follow(menu, {WebDownKey});
    const TitleSpot spot = Spot(machine, menu, i);
    out += (i ? "," : "") + Join({spot.row, spot.from, spot.to, spot.target});
  }
  return out + "]";
}

// "m": for Back from each article, the menu the reader shows after it.
std::string MenusAfter(const WebMachine& machine, std::size_t articles) {
  std::vector<int> menus(articles, -1);
  for (const WebState& state : machine.states) {
    if (state.kind == WebState::Kind::Finish) menus[static_cast<std::size_t>(state.article - 1)] = state.next[WebOtherKey];
  }
  return "\"m\":" + Join(menus);
}

// "k": the number of each key the page tells apart, by the browser's name
// for it; "o": the number any other key takes; "e": Esc's, for a tap on
// the prompt's "ESC".
std::string KeyNumbers() {
  std::string out = "\"k\":{";
  for (int k = 0; k < WebKeyCount; ++k) {
    const std::string_view name = WebKeys[static_cast<std::size_t>(k)].browser;
    if (name.empty()) continue;
    out += (out.back() == '{' ? "" : ",");
    AppendJsonString(out, name);
    out += ":" + std::to_string(k);
  }
  return out + "},\"o\":" + std::to_string(WebOtherKey) + ",\"e\":" + std::to_string(WebEscKey);
}

// A button of the key bar, which presses key number `key`.
std::string KeyButton(int key, std::string_view shown, std::string_view label = "") {
  std::string button = "<button data-k=\"" + std::to_string(key) + "\"";
  if (!label.empty()) button += " aria-label=\"" + std::string(label) + "\"";
  return button + ">" + std::string(shown) + "</button>";
}

std::string Data(const WebMachine& machine, const std::vector<WebArticle>& articles) {
  return "{" + KeyNumbers() + "," + RowsAndScreens(machine) + "," + States(machine) + ",\"i\":" + std::to_string(machine.initial) + "," +
         Titles(machine) + "," + MenusAfter(machine, articles.size()) + "}";
}

std::string Digest(std::string_view text) {
  const auto digest = Sha256(text);
  return "'sha256-" + Base64({reinterpret_cast<const char*>(digest.data()), digest.size()}) + "'";
}

// `link` is put into each link: the menu's list for screen readers is kept
// out of the Tab order, where a sighted reader would lose the focus.
std::string TitleList(const std::vector<WebArticle>& articles, std::string_view link = "") {
  std::string out;
  for (std::size_t a = 0; a < articles.size(); ++a) {
    out += "<li><a href=\"#" + std::to_string(a + 1) + "\"" + std::string(link) + ">" +
           Html(GlyphsAsUtf8(articles[a].title)) + "</a></li>";
  }
  return out;
}

// Box-drawing glyphs: a line with one is part of a table, which keeps its
// lines whole and scrolls sideways on a narrow window instead of wrapping.
bool InTable(std::string_view line) {
  for (const char c : line) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch >= 0xB3 && ch <= 0xDA) return true;
  }
  return false;
}

std::string Articles(const std::vector<WebArticle>& articles) {
  std::string out;
  for (std::size_t a = 0; a < articles.size(); ++a) {
    out += "<section id=\"" + std::to_string(a + 1) + "\"><h2>" + Html(GlyphsAsUtf8(articles[a].title)) + "</h2><pre>";
    const std::vector<std::string>& lines = articles[a].lines;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const bool table = InTable(lines[k]);
      if (table && (k == 0 || !InTable(lines[k - 1]))) out += "<span class=\"t\">";
      out += Html(ShownAsUtf8(lines[k])) + "\n";
      if (table && (k + 1 == lines.size() || !InTable(lines[k + 1]))) out += "</span>";
    }
    out += "</pre></section>\n";
  }
  return out;
}

}  // namespace

std::string WebPage(const WebMachine& machine, const std::vector<WebArticle>& articles) {
  const std::string title = Html(GlyphsAsUtf8(MenuTitle));
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing from elsewhere: only this page's own style and script run.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " + Digest(WebScript) +
          "; style-src " + Digest(WebStyle()) + "; base-uri 'none'; form-action 'none'\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + title + "</title>\n<style>" + WebStyle() + "</style>\n</head>\n<body>\n<main>\n";
  page += "<h1>" + title + "</h1>\n";
  page += "<div id=\"screen\" hidden></div>\n<p id=\"status\" class=\"sr\" aria-live=\"polite\"></p>\n";
  page += "<ul id=\"titles\" class=\"sr\" aria-label=\"Articles\" hidden>" + TitleList(articles, " tabindex=\"-1\"") + "</ul>\n";
  page += "<nav id=\"keys\" aria-label=\"Keys\" hidden>" + KeyButton(WebUpKey, "\u2191", "Up") +
          KeyButton(WebDownKey, "\u2193", "Down") + KeyButton(WebHomeKey, "Home") + KeyButton(WebEndKey, "End") +
          KeyButton(WebEnterKey, "Enter") + KeyButton(WebEscKey, "Esc") +
          "<button id=\"large\" aria-pressed=\"false\">Large</button></nav>\n";
  // The articles as text: what shows with scripts off, and what is printed.
  page += "<div id=\"text\"><nav aria-label=\"Articles\"><ul>" + TitleList(articles) + "</ul></nav>\n" +
          Articles(articles) + "</div>\n</main>\n";
  page += "<script type=\"application/json\" id=\"data\">" + Data(machine, articles) + "</script>\n";
  page += "<script>" + std::string(WebScript) + "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace qel
