"use strict";
(() => {
const root = document.documentElement;
root.classList.add("js");
// The screens and states, as page_data.md tells them.
const D = JSON.parse(document.getElementById("data").textContent);
// The key numbers come with the data, from the one list of them.
const KEYS = new Map(Object.entries(D.keys.byName)), OTHER = D.keys.other, ESC = D.keys.escape;
const OTHER_KEYS = ["PageUp", "PageDown", "Backspace", "Delete", "Insert", "Clear"];
const screen = document.getElementById("screen"), titles = document.getElementById("titles");
const bar = document.getElementById("keys"), items = titles.children, status = document.getElementById("status");
const large = document.getElementById("large"), text = document.getElementById("text");
const plain = location.pathname + location.search;
let current = D.start, article = -1, marked = 0, across = 0;

function escape(text) {
  return text.replace(/[&<>]/g, c => c === "&" ? "&amp;" : c === "<" ? "&lt;" : "&gt;");
}

// A row's markup: each run as wide as its cells, so that every cell starts
// on a device pixel; a blank row keeps one blank, so that a selection of
// the screen has a line for it.
function rowHtml(id) {
  const runs = D.rows[id].split("\n");
  let html = "";
  for (let n = 1; n < runs.length; n++) {
    const run = runs[n], fg = parseInt(run[0], 32), text = run.slice(2);
    const code = "\u2588\u2584\u258C\u2590\u2580".indexOf(text[0]);
    const look = "f" + (fg & 15) + " b" + run[1] + " w" + text.length + (fg > 15 ? " k" : "");
    html += code < 0 ? "<i class=\"" + look + "\">" + escape(text) + "</i>"
                     : "<b class=\"" + look + " g" + (219 + code) + "\">" + text + "</b>";
  }
  return html || " ";
}

// Each of the 25 rows keeps the lines it has shown and the lines the next
// keys can bring, laid out and hidden, so that a key only shows one line
// and hides another in each row: no key waits for markup or layout. The
// lines are made while the page is idle, and the fewest used go first.
const slots = screen.children, lines = [], shown = [], Kept = 24;
function line(r, id) {
  let el = lines[r].get(id);
  if (el) {
    lines[r].delete(id);
  } else {
    el = document.createElement("div");
    el.className = "b" + D.rows[id][0];
    el.innerHTML = rowHtml(id);
    slots[r].appendChild(el);
    for (const [old, oldEl] of lines[r]) {
      if (lines[r].size < Kept) break;
      if (oldEl === shown[r]) continue;
      oldEl.remove();
      lines[r].delete(old);
    }
  }
  lines[r].set(id, el);
  return el;
}

let ahead = 0;
function prepare() {
  cancelIdle(ahead);
  ahead = idle(deadline => {
    for (const next of new Set(D.states[current].next)) {
      const rows = D.screens[D.states[next].screen];
      if (rows.every((id, r) => lines[r].has(id))) continue;
      if (deadline.timeRemaining() < 2) {
        prepare();
        return;
      }
      for (let r = 0; r < 25; r++) if (!lines[r].has(rows[r])) line(r, rows[r]);
      void screen.offsetHeight;
    }
  });
}
const idle = window.requestIdleCallback ? f => requestIdleCallback(f, {timeout: 200})
  : f => setTimeout(() => f({timeRemaining: () => 8}), 20);
const cancelIdle = window.cancelIdleCallback || clearTimeout;

function draw(id) {
  const state = D.states[id], rows = D.screens[state.screen];
  for (let r = 0; r < 25; r++) {
    const el = line(r, rows[r]);
    if (shown[r] === el) continue;
    if (shown[r]) shown[r].classList.remove("on");
    el.classList.add("on");
    shown[r] = el;
  }
  prepare();
  const menu = state.kind === "menu";
  if (document.body.dataset.screen !== state.kind) {
    document.body.dataset.screen = state.kind;
    root.classList.toggle("menu", menu);
    titles.hidden = !menu;
    screen.setAttribute("aria-hidden", menu ? "true" : "false");
  }
  const highlighted = menu ? state.highlight : 0;
  if (highlighted !== marked) {
    if (items[marked - 1]) items[marked - 1].removeAttribute("aria-current");
    if (items[highlighted - 1]) items[highlighted - 1].setAttribute("aria-current", "true");
    marked = highlighted;
  }
  status.textContent = said(state);
  // What a printout holds: the article being read, or the list of titles.
  const reading = state.article || 0;
  if (reading !== article) {
    if (text.children[article]) text.children[article].classList.remove("on");
    article = reading;
    text.children[article].classList.add("on");
  }
  // A new page starts at the left, where the page scrolls sideways.
  if (reading && across) view.scrollLeft = 0;
}

// What a screen reader announces after each key.
function said(state) {
  const title = n => items[n - 1] ? items[n - 1].textContent : "";
  if (state.kind === "menu") return title(state.highlight) + ", " + state.highlight + " of " + items.length;
  if (state.kind === "page") return title(state.article) + ", page " + state.page + "; any key for the next, Esc to end";
  if (state.kind === "finish") return title(state.article) + ", finished; any key for the titles";
  return "Closed; any key opens the titles again";
}

// An article's page, or its finish prompt under the page it ends; null for
// the finish prompt after Esc, which keeps the address it was reached at.
function address(id) {
  const state = D.states[id];
  if (!state.article) return "";
  if (state.page === 0) return null;
  return "#" + state.article + (state.page > 1 ? "/" + state.page : "");
}

function stateAt(hash) {
  for (let id = 0; id < D.states.length; id++) if (D.states[id].article && address(id) === hash) return id;
  return -1;
}

// The history: the entry the page was opened at, and one more for the
// article being read, pushed when an article opens from the menu's plain
// address and marked in its state (which lasts through a reload); its
// pages replace each other, and leaving it goes back, so that Back leaves
// an article for the menu as the reader does. The address follows the
// screen once it is painted: a key never waits for the history, keys that
// come while the browser goes back are drawn at once, and keys that come
// together are one change of address.
let going = false, gone = 0, pending = false, late = false;

function go(id) {
  current = id;
  draw(id);
  if (pending) return;
  pending = true;
  requestAnimationFrame(() => setTimeout(follow));
}

function follow() {
  pending = false;
  const where = address(current), pushed = history.state && history.state.article;
  if (going || where === null || where === location.hash) return;
  if (where === "" && pushed) {
    // A Back the browser is late with is still to come: a second would
    // leave the page.
    if (late) return;
    going = true;
    // Should the browser not say it arrived in time, the address follows all
    // the same, and an arrival after that is still this one, not a Back.
    gone = setTimeout(() => { late = true; arrived(); }, 2000);
    history.back();
  } else if (where !== "" && !pushed && location.hash === "") {
    history.pushState({article: true}, "", where);
  } else {
    history.replaceState(where === "" ? null : history.state, "", where || plain);
  }
}

function press(key) { go(D.states[current].next[key]); }

// Back, Forward, or an address typed or followed.
function arrived() {
  const ours = going || late;
  late = going && late;
  if (ours) {
    going = false;
    clearTimeout(gone);
    follow();
    return;
  }
  const state = D.states[current], hash = location.hash;
  if (hash === "" || hash === "#") {
    if (state.article) {
      const after = D.menusAfter[state.article - 1];
      current = after >= 0 ? after : D.start;
      draw(current);
    }
    return;
  }
  const id = stateAt(hash);
  if (id === current) return;
  if (id < 0) {
    unknown();
    return;
  }
  if (state.kind === "menu" && !(history.state && history.state.article)) history.replaceState({article: true}, "");
  current = id;
  draw(id);
}
// A change of the fragment comes as popstate and then, in a task of its
// own, as hashchange, with keys perhaps between them: the second is the
// same arrival and is left alone, or it would undo those keys.
let popped = "";
addEventListener("popstate", () => {
  popped = location.href;
  arrived();
});
addEventListener("hashchange", e => { if (!going && e.newURL !== popped) arrived(); });

// An address that names no page of this issue: the menu, at the plain address.
function unknown() {
  if (D.states[current].kind !== "menu") current = D.start;
  history.replaceState(null, "", plain);
  draw(current);
}

addEventListener("keydown", e => {
  if (e.ctrlKey || e.metaKey || e.altKey || e.isComposing) return;
  if (e.target.closest && e.target.closest("a,button") && (e.key === "Enter" || e.key === " ")) return;
  let key = KEYS.get(e.key);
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
  const state = D.states[current], within = span => span && span.row === row && column >= span.from && column <= span.to;
  if (state.kind === "menu") {
    for (const title of D.titles) if (within(title) && title.target >= 0) go(title.target);
    return;
  }
  press(within(state.escape) ? ESC : OTHER);
});

// A button pressed with the pointer keeps no focus, so that Enter on the
// keyboard afterwards is the reader's Enter, not that button again.
bar.addEventListener("mousedown", e => e.preventDefault());
// The cleared screen is black on black: a tap anywhere starts again.
addEventListener("click", e => {
  if (D.states[current].kind === "cleared" && !screen.contains(e.target) && !bar.contains(e.target)) press(OTHER);
});

bar.addEventListener("click", e => {
  const button = e.target.closest("button");
  if (button === large) {
    const on = large.getAttribute("aria-pressed") !== "true";
    large.setAttribute("aria-pressed", String(on));
    try { sessionStorage.setItem("qel-large", on ? "1" : ""); } catch (e) { /* storage off: this load only */ }
    fit();
  } else if (button) {
    press(Number(button.dataset.k));
  }
});

// The size: rows and cells of whole device pixels, at whole device pixels,
// as large as the window allows (large text: at least 15 CSS pixels, the
// page scrolling sideways). Browser zoom after load enlarges it: the page
// is sized for the window as it was at the zoom it was opened at. The
// layout viewport is read, not the visual one, so pinch zoom enlarges too.
let advance = 0.6, barHeight = 0, baseRatio = 0, baseWidth = 0, baseHeight = 0, sized = "";
function fit() {
  const ratio = devicePixelRatio || 1, width = root.clientWidth, height = root.clientHeight;
  // The window in device pixels is the same before and after a zoom.
  const deviceWidth = innerWidth * ratio, deviceHeight = innerHeight * ratio;
  if (ratio !== baseRatio && (Math.abs(deviceWidth - baseWidth) > 2 || Math.abs(deviceHeight - baseHeight) > 2)) {
    baseRatio = ratio;
    baseWidth = deviceWidth;
    baseHeight = deviceHeight;
    try { sessionStorage.setItem("qel-base", [baseRatio, baseWidth, baseHeight].join()); } catch (e) { /* none */ }
  } else if (Math.abs(deviceWidth - baseWidth) > 2 || Math.abs(deviceHeight - baseHeight) > 2) {
    baseWidth = deviceWidth;
    baseHeight = deviceHeight;
  }
  const zoom = ratio / baseRatio;
  const wide = width * zoom / 80 / advance * ratio, down = (height * zoom - barHeight) / 25 / 1.2 * ratio;
  let fontDevice = Math.max(4 * ratio, Math.min(wide, down));
  if (large.getAttribute("aria-pressed") === "true") fontDevice = Math.max(fontDevice, 15 * ratio);
  // Rows and their tops go by whole steps of device pixels that the
  // browser's layout, which counts in 64ths of a CSS pixel, holds exactly:
  // 5 at a ratio of 1.25, 3 at 1.5 and 3, 1 at 1 and 2.
  let step = 1;
  while (step < 8 && Math.abs(step * 64 / ratio - Math.round(step * 64 / ratio)) > 1e-6) step++;
  if (step === 8) step = 1;
  const cell = Math.max(1, Math.floor(fontDevice * advance));
  const row = Math.max(step, Math.floor(fontDevice * 1.2 / step) * step);
  const gridWidth = 80 * cell / ratio, gridHeight = 25 * row / ratio;
  const left = Math.max(0, Math.floor((width - gridWidth) / 2 * ratio)) / ratio;
  const top = Math.max(0, Math.floor((height - barHeight - gridHeight) / 2 * ratio / step) * step) / ratio;
  const key = [cell, row, left, top, ratio, width, height].join();
  if (key === sized) return;
  sized = key;
  const s = screen.style;
  s.fontSize = cell / ratio / advance + "px";
  s.setProperty("--w", cell / ratio + "px");
  s.setProperty("--h", row / ratio + "px");
  s.setProperty("--hw", Math.floor(cell / 2) / ratio + "px");
  s.setProperty("--hh", Math.floor(row / 2) / ratio + "px");
  s.height = gridHeight + "px";
  s.left = left + "px";
  view.style.top = top + "px";
  view.style.height = gridHeight + "px";
  // The keys under the screen, or at the window's foot when it does not
  // fit, with room below the screen to scroll its last rows above them.
  bar.style.top = Math.min(top + gridHeight, height - barHeight) + "px";
  document.body.style.minHeight = top + gridHeight + barHeight + "px";
}

// The grid scrolls sideways in a view of its own, as wide as the window,
// when it is wider: the page itself never widens.
const view = document.createElement("div");
view.id = "view";
screen.before(view);
view.appendChild(screen);
for (let r = 0; r < 25; r++) {
  screen.appendChild(document.createElement("div"));
  lines.push(new Map());
}
screen.hidden = false;
bar.hidden = false;
// The grid is 80ch wide at 16px until fit() sizes it.
advance = screen.getBoundingClientRect().width / 80 / 16 || advance;
barHeight = bar.offsetHeight;
try {
  if (sessionStorage.getItem("qel-large")) large.setAttribute("aria-pressed", "true");
  // A reload keeps the zoom the page was first opened at in this tab.
  const [r, w, h] = (sessionStorage.getItem("qel-base") || "").split(",").map(Number);
  if (r > 0 && Math.abs(w - innerWidth * devicePixelRatio) <= 2 && Math.abs(h - innerHeight * devicePixelRatio) <= 2) {
    [baseRatio, baseWidth, baseHeight] = [r, w, h];
  }
} catch (e) { /* storage off */ }
const start = stateAt(location.hash);
if (start >= 0) {
  current = start;
} else if (location.hash !== "" && location.hash !== "#") {
  history.replaceState(null, "", plain);
}
fit();
draw(current);
// Phones report their size late after a load or a turn, often with no
// resize afterwards: fit again whenever the layout's size may have settled.
const refit = () => {
  fit();
  requestAnimationFrame(fit);
  setTimeout(fit, 100);
  setTimeout(fit, 500);
};
addEventListener("resize", fit);
view.addEventListener("scroll", () => { across = view.scrollLeft; }, {passive: true});
addEventListener("orientationchange", refit);
addEventListener("load", refit);
addEventListener("pageshow", refit);
if (window.visualViewport) visualViewport.addEventListener("resize", fit);
if (window.ResizeObserver) new ResizeObserver(fit).observe(root);
if (document.fonts) document.fonts.ready.then(() => {
  const probe = document.createElement("i");
  probe.style.cssText = "position:absolute;visibility:hidden;font-size:100px;white-space:pre";
  probe.textContent = "0".repeat(80);
  screen.appendChild(probe);
  advance = probe.getBoundingClientRect().width / 80 / 100 || advance;
  probe.remove();
  sized = "";
  fit();
});
refit();
performance.mark("first-screen");
})();
