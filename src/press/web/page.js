"use strict";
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
