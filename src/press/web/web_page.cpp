#include "press/web/web_page.h"

#include <array>
#include <map>
#include <cstdint>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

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

using Json = nlohmann::ordered_json;

Json Span(const ScreenSpan& span) { return {{"row", span.row}, {"from", span.from}, {"to", span.to}}; }

// Each distinct row once, and each screen as its 25 rows' numbers.
void RowsAndScreens(const WebMachine& machine, Json& rows, Json& screens) {
  rows = Json::array();
  screens = Json::array();
  std::map<std::string, int> ids;
  for (const Screen& screen : machine.screens) {
    Json& shown = screens.emplace_back(Json::array());
    for (int row = 1; row <= ScreenRows; ++row) {
      shown.push_back(ids.try_emplace(RowData(screen, row), static_cast<int>(ids.size())).first->second);
    }
  }
  // The rows in the order they were met, moved rather than copied: on a
  // long article they are most of the page.
  std::vector<std::string> met(ids.size());
  while (!ids.empty()) {
    auto node = ids.extract(ids.begin());
    met[static_cast<std::size_t>(node.mapped())] = std::move(node.key());
  }
  for (std::string& row : met) rows.push_back(std::move(row));
}

constexpr std::array<const char*, 4> KindNames{"menu", "page", "finish", "cleared"};

// Each state with the fields its kind has.
Json States(const WebMachine& machine) {
  Json states = Json::array();
  const std::vector<int> pages = ShownPages(machine);
  for (std::size_t s = 0; s < machine.states.size(); ++s) {
    const WebState& state = machine.states[s];
    Json& out = states.emplace_back(Json::object());
    out["screen"] = state.screen;
    out["kind"] = KindNames[static_cast<std::size_t>(state.kind)];
    if (state.kind == WebState::Kind::Menu) out["highlight"] = state.highlight;
    if (state.kind == WebState::Kind::Page || state.kind == WebState::Kind::Finish) {
      out["article"] = state.article;
      out["page"] = pages[s];
    }
    if (state.kind == WebState::Kind::Page && state.escape.to >= state.escape.from) out["escape"] = Span(state.escape);
    out["next"] = state.next;
  }
  return states;
}

// Where each title stands and the state a click on it opens.
Json Titles(const WebMachine& machine) {
  // The menus with each title highlighted, as Home and Down reach them.
  Json titles = Json::array();
  int menu = machine.initial;
  for (std::size_t i = 0; i < machine.titles.size(); ++i) {
    menu = i == 0 ? machine.Follow(machine.initial, {WebHomeKey}) : machine.Follow(menu, {WebDownKey});
    const ScreenSpan& span = machine.titles[i];
    // An empty title is no place to tap.
    Json& title = titles.emplace_back(span.to >= span.from ? Span(span) : Json::object());
    title["target"] = machine.states[static_cast<std::size_t>(menu)].next[WebEnterKey];
  }
  return titles;
}

// For Back from each article, the menu the reader shows after it.
Json MenusAfter(const WebMachine& machine, std::size_t articles) {
  std::vector<int> menus(articles, -1);
  for (const WebState& state : machine.states) {
    if (state.kind == WebState::Kind::Finish) menus[static_cast<std::size_t>(state.article - 1)] = state.next[WebOtherKey];
  }
  return menus;
}

// The key numbers, from the one list of them.
Json Keys() {
  Json names = Json::object();
  for (int k = 0; k < WebKeyCount; ++k) {
    const std::string_view name = WebKeys[static_cast<std::size_t>(k)].browser;
    if (!name.empty()) names[std::string(name)] = k;
  }
  return {{"byName", names}, {"other", WebOtherKey}, {"escape", WebEscKey}};
}

// A button of the key bar, which presses key number `key`.
std::string KeyButton(int key, std::string_view shown, std::string_view label = "") {
  std::string button = "<button data-k=\"" + std::to_string(key) + "\"";
  if (!label.empty()) button += " aria-label=\"" + std::string(label) + "\"";
  return button + ">" + std::string(shown) + "</button>";
}

// The page's data, as page_data.md tells it, as JSON that may stand inside
// a <script> element: a "<" can only be in a string, where \u003c is the same.
std::string Data(const WebMachine& machine, const std::vector<WebArticle>& articles) {
  Json data = Json::object();
  Json rows, screens;
  RowsAndScreens(machine, rows, screens);
  data["keys"] = Keys();
  data["rows"] = std::move(rows);
  data["screens"] = std::move(screens);
  data["states"] = States(machine);
  data["start"] = machine.initial;
  data["titles"] = Titles(machine);
  data["menusAfter"] = MenusAfter(machine, articles.size());
  std::string text = data.dump();
  if (text.find('<') == std::string::npos) return text;
  std::string safe;
  safe.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '<') safe += "\\u003c";
    else safe += c;
  }
  return safe;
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
