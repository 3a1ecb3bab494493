/*
 * Produces the web edition's style sheet and script, the same for every issue. WebStyle starts
 * from the fixed layout rules and appends one class per palette colour: .f classes set the --f
 * variable and the text colour, .b classes set --b and the background. The block-glyph classes in
 * the layout paint their halves from those two variables. The script is held as a constant. It
 * reads the page's JSON data element and fills 25 row elements from cached row markup. On each
 * key, click or key-bar button it moves to the state the data names, redraws only the rows that
 * changed, and keeps the address and browser history in step with the article and page shown.
 */
#include "press/web_assets.h"

#include <cstdio>

#include "console/palette.h"

namespace qel {
namespace {

// Every cell of a row is as high as the row, so backgrounds tile with no
// gap whatever the font's own height. The block glyphs (full, lower, left,
// right and upper half) are painted as boxes of colour over their glyph,
// which stays as text for selecting and copying: a font's blocks rarely
// fill a cell exactly. --h and the font size are set by the script so that
// rows are whole pixels high and the 80 columns fit the window.
constexpr std::string_view Layout = R"(html,body{margin:0;height:100%;background:#000;color:#AAAAAA}
body{-webkit-text-size-adjust:100%;text-size-adjust:100%;font-family:"DejaVu Sans Mono","Liberation Mono","Noto Sans Mono",monospace}
#screen{position:absolute;left:0;top:0;--h:19px;font-size:16px;width:80ch;white-space:pre;font-variant-ligatures:none;cursor:default;overflow:hidden}
#screen>div{height:var(--h);line-height:var(--h);overflow:hidden}
#screen i,#screen b{display:inline-block;height:100%;vertical-align:top;font-style:normal;font-weight:normal}
#screen b{color:transparent}
#screen .g219{background:var(--f)}
#screen .g220{background:linear-gradient(var(--b) 50%,var(--f) 50%)}
#screen .g221{background:linear-gradient(90deg,var(--f) 50%,var(--b) 50%) 0 0/1ch 100%}
#screen .g222{background:linear-gradient(90deg,var(--b) 50%,var(--f) 50%) 0 0/1ch 100%}
#screen .g223{background:linear-gradient(var(--f) 50%,var(--b) 50%)}
.k{animation:k 1.07s step-end infinite}
@keyframes k{50%{color:transparent}}
.sr{position:absolute;width:1px;height:1px;margin:-1px;overflow:hidden;clip-path:inset(50%);white-space:nowrap}
#keys{position:absolute;left:0;right:0;display:flex;gap:8px;padding:8px;flex-wrap:wrap;justify-content:center}
#keys button{font:inherit;min-width:44px;min-height:36px;color:#FFFF55;background:#0000AA;border:1px solid #FFFF55;border-radius:4px}
noscript{display:block;max-width:80ch;padding:1em;align-self:stretch;margin:0 auto}
noscript a{color:#FFFF55}noscript h2{color:#55FF55;font-size:1em}noscript pre{white-space:pre-wrap}
[hidden]{display:none!important}
)";

// Formats palette entry `pc` as a CSS colour of a hash and two upper-case hex digits per channel.
// For example, red 85, green 255 and blue 255 give "#55FFFF". The only callers are the loops in
// WebStyle, so `pc` is 0–15.
std::string Hex(int pc) {
  const PcColor& c = PcPalette[static_cast<std::size_t>(pc)];
  // Eight bytes hold exactly the hash, six digits and the terminating null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red, c.green, c.blue);
  return text;
}

}  // namespace

// WebPage calls this twice, once to hash the style for its Content-Security-Policy and once to
// embed it in the style element. The two results must match byte for byte, so the output depends
// only on Layout and the palette.
std::string WebStyle() {
  std::string style(Layout);
  // All 16 foregrounds get a class because the script builds "f" from the run's foreground masked
  // with 15. Blink is carried separately by the k class, so bright colours and blinking never
  // share a class number.
  for (int pc = 0; pc < 16; ++pc) style += ".f" + std::to_string(pc) + "{--f:" + Hex(pc) + ";color:var(--f)}\n";
  // Only eight backgrounds are needed. RowData masks each cell's background with 7, so a row's
  // background digit is always 0–7.
  for (int pc = 0; pc < 8; ++pc) style += ".b" + std::to_string(pc) + "{--b:" + Hex(pc) + ";background-color:var(--b)}\n";
  return style;
}

// Moves between the screens the reader showed; it knows no rule of the
// reader's. Data: r rows (see RowData), s screens of 25 rows, t states
// [screen, kind (0 menu, 1 page, 2 finish, 3 cleared), article, page shown,
// highlighted title, column of ESC on row 25, [the state after each key]],
// i the first state, c each title's [row, first column, last column,
// state it opens], m the menu after each article, for Back.
const std::string_view WebScript = R"JS("use strict";
(() => {
const D = JSON.parse(document.getElementById("data").textContent);
const KEYS = {ArrowUp: 0, ArrowDown: 1, ArrowLeft: 2, ArrowRight: 3, "8": 4, "2": 5, "4": 6, "6": 7,
  Home: 8, End: 9, "7": 10, "1": 11, Enter: 12, Escape: 13};
const OTHER = 14, OTHER_KEYS = ["PageUp", "PageDown", "Backspace", "Delete", "Insert", "Clear"];
const KINDS = ["menu", "page", "finish", "cleared"];
const screen = document.getElementById("screen"), titles = document.getElementById("titles");
const bar = document.getElementById("keys"), items = titles.children, status = document.getElementById("status");
const made = [], shown = [];
let current = D.i, entered = false;

function escape(text) {
  return text.replace(/[&<>]/g, c => c === "&" ? "&amp;" : c === "<" ? "&lt;" : "&gt;");
}

function rowHtml(id) {
  if (made[id] !== undefined) return made[id];
  const runs = D.r[id].split("\n");
  let html = "";
  for (let n = 1; n < runs.length; n++) {
    const run = runs[n], fg = parseInt(run[0], 32), text = run.slice(2);
    const code = "\u2588\u2584\u258C\u2590\u2580".indexOf(text[0]);
    const look = "f" + (fg & 15) + " b" + run[1] + (fg > 15 ? " k" : "");
    html += code < 0 ? "<i class=\"" + look + "\">" + escape(text) + "</i>"
                     : "<b class=\"" + look + " g" + (219 + code) + "\">" + text + "</b>";
  }
  return made[id] = html;
}

function draw(id) {
  const state = D.t[id], rows = D.s[state[0]];
  for (let r = 0; r < 25; r++) {
    if (shown[r] === rows[r]) continue;
    shown[r] = rows[r];
    const el = screen.children[r];
    el.className = "b" + D.r[rows[r]][0];
    el.innerHTML = rowHtml(rows[r]);
  }
  document.body.dataset.screen = KINDS[state[1]];
  const menu = state[1] === 0;
  titles.hidden = !menu;
  screen.setAttribute("aria-hidden", menu ? "true" : "false");
  for (let n = 0; n < items.length; n++) {
    if (menu && n + 1 === state[4]) items[n].setAttribute("aria-current", "true");
    else items[n].removeAttribute("aria-current");
  }
  status.textContent = said(state);
}

// What a screen reader announces after each key.
function said(state) {
  const title = n => items[n - 1] ? items[n - 1].textContent : "";
  if (state[1] === 0) return title(state[4]) + ", " + state[4] + " of " + items.length;
  if (state[1] === 1) return title(state[2]) + ", page " + state[3] + "; any key for the next, Esc to end";
  if (state[1] === 2) return title(state[2]) + ", finished; any key for the titles";
  return "Closed; any key opens the titles again";
}

// An article's page, or its finish prompt under the page it ends; null for
// the finish prompt after Esc, which keeps the address it was reached at.
function address(id) {
  const state = D.t[id];
  if (state[1] !== 1 && state[1] !== 2) return "";
  if (state[3] === 0) return null;
  return "#" + state[2] + (state[3] > 1 ? "/" + state[3] : "");
}

function stateAt(hash) {
  for (let id = 0; id < D.t.length; id++) if (D.t[id][1] !== 0 && D.t[id][1] !== 3 && address(id) === hash) return id;
  return -1;
}

// An article is one entry in the browser's history, its pages replacing
// each other, so that Back leaves it for the menu as the reader does.
function go(id) {
  const was = D.t[current][1], where = address(id);
  current = id;
  draw(id);
  if (where === null || where === location.hash) return;
  if (where !== "" && was !== 1 && was !== 2) {
    history.pushState(null, "", where);
    entered = true;
  } else if (where === "" && entered) {
    entered = false;
    history.back();
  } else {
    history.replaceState(null, "", where || location.pathname + location.search);
  }
}

function press(key) { go(D.t[current][6][key]); }

addEventListener("hashchange", () => {
  const state = D.t[current], hash = location.hash;
  if (hash === "" || hash === "#") {
    if (state[1] === 1 || state[1] === 2) {
      current = D.m[state[2] - 1] >= 0 ? D.m[state[2] - 1] : D.i;
      draw(current);
    }
    entered = false;
    return;
  }
  const id = stateAt(hash);
  if (id < 0 || id === current) return;
  entered = state[1] !== 1 && state[1] !== 2;
  current = id;
  draw(id);
});

addEventListener("keydown", e => {
  if (e.ctrlKey || e.metaKey || e.altKey || e.isComposing) return;
  if (e.target.closest && e.target.closest("a,button") && (e.key === "Enter" || e.key === " ")) return;
  let key = KEYS[e.key];
  if (key === undefined) {
    if (e.key.length !== 1 && !OTHER_KEYS.includes(e.key)) return;
    key = OTHER;
  }
  e.preventDefault();
  press(key);
});

screen.addEventListener("click", e => {
  if (String(getSelection()).length > 0) return;
  const box = screen.getBoundingClientRect();
  const column = Math.floor((e.clientX - box.left) / box.width * 80) + 1;
  const row = Math.floor((e.clientY - box.top) / box.height * 25) + 1;
  const state = D.t[current];
  if (state[1] === 0) {
    for (const [r, from, to, target] of D.c) if (r === row && column >= from && column <= to && target >= 0) go(target);
    return;
  }
  press(state[1] === 1 && row === 25 && state[5] > 0 && column >= state[5] && column < state[5] + 3 ? 13 : OTHER);
});

// A button pressed with the pointer keeps no focus, so that Enter on the
// keyboard afterwards is the reader's Enter, not that button again.
bar.addEventListener("mousedown", e => e.preventDefault());
// The cleared screen is black on black: a tap anywhere starts again.
addEventListener("click", e => {
  if (D.t[current][1] === 3 && !screen.contains(e.target) && !bar.contains(e.target)) press(OTHER);
});

bar.addEventListener("click", e => {
  const button = e.target.closest("button");
  if (button) press(Number(button.dataset.k));
});

// Whole-pixel rows at whole-pixel places, and the 80 columns within the
// window; the keys below. One layout is read, before anything is drawn.
let advance = 0.6, barHeight = 0;
function fit() {
  const width = document.documentElement.clientWidth, height = innerHeight - barHeight;
  const rowHeight = Math.max(4, Math.floor(Math.min(height / 25, width / 80 / advance * 1.2)));
  const fontSize = rowHeight / 1.2, top = Math.max(0, Math.floor((height - 25 * rowHeight) / 2));
  screen.style.fontSize = fontSize + "px";
  screen.style.setProperty("--h", rowHeight + "px");
  screen.style.left = Math.max(0, Math.floor((width - 80 * advance * fontSize) / 2)) + "px";
  screen.style.top = top + "px";
  bar.style.top = top + 25 * rowHeight + "px";
}

for (let r = 0; r < 25; r++) screen.appendChild(document.createElement("div"));
screen.hidden = false;
bar.hidden = false;
// The grid is 80ch wide at 16px until fit() sizes it.
advance = screen.getBoundingClientRect().width / 80 / 16 || advance;
barHeight = bar.offsetHeight;
const start = stateAt(location.hash);
if (start >= 0) current = start;
fit();
draw(current);
addEventListener("resize", fit);
performance.mark("first-screen");
})();
)JS";

}  // namespace qel
