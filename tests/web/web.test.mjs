// The web edition in a real browser: it must read exactly as the reader
// does, by keys, clicks and taps, and load nothing from elsewhere.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import {
  addressAfter, cellColours, cellPoint, decodePng, gridText, makePage, openPage, previewColours, previewText, run,
  sample, sampleInBrowser, screenKind,
} from "./browser.mjs";

// preview's key names and the keys the browser presses for them.
const KEYS = {
  Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight", Home: "Home", End: "End",
  Enter: "Enter", Esc: "Escape", Space: "Space", PgDn: "PageDown",
  8: "8", 2: "2", 4: "4", 6: "6", 7: "7", 1: "1", 3: "3", x: "x",
};
const NAMES = Object.keys(KEYS);

// A small generator with a seed, so that a failing walk can be replayed.
function random(seed) {
  let state = seed >>> 0;
  return n => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % n;
  };
}

const shared = sampleInBrowser();
const articles = Number(run(["list", sample]).trim().split("\n").length - 1);

// Presses `name` and checks the page against preview for the keys the
// reader has had since it last started. `keys` is updated in place.
async function pressAndCompare(page, keys, name, colourPick) {
  const restarts = (await screenKind(page)) === "cleared";
  await page.keyboard.press(KEYS[name]);
  if (restarts) keys.length = 0;
  else keys.push(name);
  assert.equal(await gridText(page), previewText(keys), `after ${keys.join(" ")}`);
  if (colourPick) {
    const expected = previewColours(keys);
    const cells = colourPick();
    const shown = await cellColours(page, cells);
    const text = (await gridText(page)).split("\n");
    cells.forEach(([row, column], k) => {
      const [fg, bg] = expected[row - 1][column - 1];
      assert.equal(shown[k][1], bg, `background of ${row},${column} after ${keys.join(" ")}`);
      if (text[row - 1][column - 1] !== " " && shown[k][0] !== null) {
        assert.equal(shown[k][0], fg, `foreground of ${row},${column} after ${keys.join(" ")}`);
      }
    });
  }
}

describe("keys", () => {
  test("walks every article to its end, page by page, and quits and starts again", async () => {
    const { page, errors } = await openPage(shared.browser, shared.made.url);
    const keys = [];
    assert.equal(await gridText(page), previewText(keys));
    const pick = random(7);
    const cells = () => Array.from({ length: 24 }, () => [1 + pick(25), 1 + pick(80)]);
    for (let a = 1; a <= articles; a++) {
      await pressAndCompare(page, keys, "Enter", cells);
      for (let turns = 0; (await screenKind(page)) === "page"; turns++) {
        assert.ok(turns < 50, "an article that never ends");
        await pressAndCompare(page, keys, "Space", cells);
      }
      assert.equal(await screenKind(page), "finish");
      await pressAndCompare(page, keys, "x", cells);
      await pressAndCompare(page, keys, "Down", cells);
    }
    await pressAndCompare(page, keys, "Esc", cells);
    assert.equal(await screenKind(page), "cleared");
    await pressAndCompare(page, keys, "x", cells);
    assert.equal(await screenKind(page), "menu");
    assert.deepEqual(errors, []);
    await page.close();
  });

  for (const seed of [1, 2, 3, 4]) {
    test(`random walk ${seed}`, async () => {
      const { page, errors } = await openPage(shared.browser, shared.made.url);
      const pick = random(seed), keys = [];
      // Enter and the movement keys more often than Esc, so walks get deep.
      const weighted = [...NAMES, "Enter", "Enter", "Space", "Space", "Down", "Up"];
      for (let n = 0; n < 60; n++) {
        await pressAndCompare(page, keys, weighted[pick(weighted.length)],
          n % 5 === 0 ? () => Array.from({ length: 12 }, () => [1 + pick(25), 1 + pick(80)]) : null);
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  // Keys the browser names but the reader takes as any key: each turns a
  // page, as it does in the reader (preview's "x"), at every page break of
  // article 3 and at the last page of articles 4 and 5.
  test("each named key the reader takes as any key turns the page", async () => {
    const { page, errors } = await openPage(shared.browser, shared.made.url);
    const keys = [];
    const press = async (browserKey, previewName) => {
      await page.keyboard.press(browserKey);
      keys.push(previewName);
      assert.equal(await gridText(page), previewText(keys), `after ${browserKey}: ${keys.join(" ")}`);
    };
    for (const name of ["Down", "Down", "Enter"]) await press(KEYS[name], name);
    for (const named of ["PageDown", "PageUp", "Backspace", "Delete"]) {
      assert.equal(await screenKind(page), "page", `before ${named}`);
      await press(named, "x");
    }
    for (const named of ["Insert", "Clear"]) {
      assert.equal(await screenKind(page), "finish");
      for (const name of ["x", "Down", "Enter"]) await press(KEYS[name], name);
      assert.equal(await screenKind(page), "page", `before ${named}`);
      await press(named, "x");
    }
    assert.equal(await screenKind(page), "finish");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("keys with Ctrl or Alt are the browser's, not the reader's", async () => {
    const { page } = await openPage(shared.browser, shared.made.url);
    const before = await gridText(page);
    await page.keyboard.down("Control");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.up("Control");
    await page.keyboard.press("Shift");
    assert.equal(await gridText(page), before);
    await page.close();
  });
});

describe("pointer and touch", () => {
  const viewports = [
    ["mouse", { width: 1280, height: 800 }],
    ["touch", { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 }],
  ];
  for (const [how, viewport] of viewports) {
    // A tap's click reaches the page after the touch has ended, as a task
    // of its own: wait until that click has been handled before looking.
    // On a loaded machine the touch can last past the long-press time: the
    // browser then selects a word and sends no click, or a click the page
    // rightly leaves to the selection. That touch is tried again.
    const point = async (page, x, y) => {
      for (let attempt = 0; attempt < 3; attempt++) {
        await page.evaluate(() => {
          getSelection().removeAllRanges();
          window.clickHandled = new Promise(done => {
            const timer = setTimeout(() => done(false), 3000);
            addEventListener("click", () => setTimeout(() => {
              clearTimeout(timer);
              done(String(getSelection()).length === 0);
            }), { once: true, capture: true });
          });
        });
        if (how === "touch") await page.touchscreen.tap(x, y);
        else await page.mouse.click(x, y);
        if (await page.evaluate(() => window.clickHandled)) return;
      }
      assert.fail(`no click came of a ${how} at ${x},${y}`);
    };
    const tap = async (page, row, column) => {
      const { x, y } = await cellPoint(page, row, column);
      await point(page, x, y);
    };
    const button = async (page, label) => {
      // As a reader finds it: by what it says (the arrows by their labels).
      const handle = await page.evaluateHandle(label => [...document.querySelectorAll("#keys button")]
        .find(b => (b.getAttribute("aria-label") || b.textContent) === label), label);
      const box = await handle.boundingBox();
      await point(page, box.x + box.width / 2, box.y + box.height / 2);
    };

    test(`${how}: a title opens its article; taps turn pages, ESC ends it, any tap returns`, async () => {
      const { page, errors } = await openPage(shared.browser, shared.made.url, viewport);
      const spots = JSON.parse(await page.evaluate(() => JSON.stringify(JSON.parse(
        document.getElementById("data").textContent).titles)));
      assert.equal(spots.length, articles);
      for (let a = 1; a <= articles; a++) {
        const { row, from, to } = spots[a - 1];
        await tap(page, row, Math.floor((from + to) / 2));
        const keys = [...Array(a - 1).fill("Down"), "Enter"];
        assert.equal(await gridText(page), previewText(keys), `title ${a}`);
        if ((await screenKind(page)) === "page") {
          await tap(page, 10, 40);
          keys.push("Space");
          assert.equal(await gridText(page), previewText(keys), `a tap on article ${a}`);
        }
        if ((await screenKind(page)) === "page") {
          const esc = await page.evaluate(() => {
            const row = [...document.getElementById("screen").children][24].querySelector(".on").textContent;
            return row.indexOf("ESC") + 1;
          });
          assert.ok(esc > 0);
          await tap(page, 25, esc + 1);
          keys.push("Esc");
          assert.equal(await gridText(page), previewText(keys), `ESC on article ${a}`);
        }
        while ((await screenKind(page)) === "page") {
          await tap(page, 25, 2);
          keys.push("Space");
        }
        assert.equal(await screenKind(page), "finish");
        await tap(page, 3, 3);
        keys.push("x");
        assert.equal(await gridText(page), previewText(keys), `back from article ${a}`);
      }
      assert.deepEqual(errors, []);
      await page.close();
    });

    // The places come from what the screen shows, not from the page's
    // data: a cell beside a title, or beside the prompt's ESC, is no tap on
    // it, and its first and last cells are.
    test(`${how}: a tap one cell beside a title or ESC is not a tap on it`, async () => {
      const { page, errors } = await openPage(shared.browser, shared.made.url, viewport);
      const title = run(["list", sample]).split("\n")[3].slice(5, 57).trimEnd();
      const grid = (await gridText(page)).split("\n");
      const row = grid.findIndex(line => line.includes(title)) + 1;
      assert.ok(row > 0, "title 3 is on the menu");
      const first = grid[row - 1].indexOf(title) + 1, last = first + title.length - 1;
      for (const column of [first - 1, last + 1]) {
        await tap(page, row, column);
        assert.equal(await gridText(page), previewText([]), `a tap at column ${column} beside title 3`);
      }
      await tap(page, row, last);
      const keys = ["Down", "Down", "Enter"];
      assert.equal(await gridText(page), previewText(keys), "a tap on title 3's last letter");
      const prompt = (await gridText(page)).split("\n")[24];
      const esc = prompt.indexOf("ESC") + 1;
      assert.ok(esc > 0);
      for (const column of [esc - 1, esc + 3]) {
        await tap(page, 25, column);
        keys.push("Space");
        assert.equal(await gridText(page), previewText(keys), `a tap at column ${column} beside ESC`);
      }
      await tap(page, 25, esc);
      keys.push("Esc");
      assert.equal(await gridText(page), previewText(keys), "a tap on ESC's first letter");
      assert.deepEqual(errors, []);
      await page.close();
    });

    test(`${how}: the key bar reaches every menu key, Esc, and the start again`, async () => {
      const { page } = await openPage(shared.browser, shared.made.url, viewport);
      const keys = [];
      // The titles' first letters: the highlight shows in their colours only.
      const cells = JSON.parse(await page.evaluate(() => JSON.stringify(JSON.parse(
        document.getElementById("data").textContent).titles))).map(title => [title.row, title.from]);
      for (const label of ["Down", "Down", "Up", "End", "Home", "Down", "Enter"]) {
        await button(page, label);
        keys.push(label);
        assert.equal(await gridText(page), previewText(keys), keys.join(" "));
        if (label === "Enter") continue;
        const expected = previewColours(keys);
        assert.deepEqual(await cellColours(page, cells), cells.map(([row, column]) => expected[row - 1][column - 1]),
          `the highlight after ${keys.join(" ")}`);
      }
      while ((await screenKind(page)) !== "menu") await tap(page, 12, 12);
      await button(page, "Esc");
      assert.equal(await screenKind(page), "cleared");
      assert.equal(await gridText(page), previewText(["Esc"]));
      await tap(page, 12, 40);
      assert.equal(await gridText(page), previewText([]));
      // Outside the grid too, on the cleared screen.
      await button(page, "Esc");
      const outside = await page.evaluate(() => innerHeight - 2);
      await point(page, 2, outside);
      assert.equal(await gridText(page), previewText([]));
      // The keyboard after a button: Enter is the reader's, not the button's.
      await button(page, "Down");
      await page.keyboard.press("Enter");
      assert.equal(await gridText(page), previewText(["Down", "Enter"]));
      await page.close();
    });
  }
});

describe("addresses", () => {
  test("each article page has an address that opens it", async () => {
    for (const [hash, keys] of [["#3", ["Down", "Down", "Enter"]], ["#3/2", ["Down", "Down", "Enter", "Space"]],
      ["#3/4", ["Down", "Down", "Enter", "Space", "Space", "Space"]],
      // An article of one page, and the last page of one: the finish prompt under it.
      ["#1", ["Enter"]], ["#2/2", ["Down", "Enter", "Space"]],
      ["#3/5", ["Down", "Down", "Enter", "Space", "Space", "Space", "Space"]],
      ["#1/2", []], ["#99", []], ["#junk", []]]) {
      const { page } = await openPage(shared.browser, shared.made.url + hash);
      assert.equal(await gridText(page), previewText(keys), hash);
      await page.close();
    }
  });

  test("the address follows the pages, and Back leaves the article for the menu", async () => {
    const { page } = await openPage(shared.browser, shared.made.url);
    const hash = () => page.evaluate(() => location.hash);
    for (const key of ["Down", "Down"]) await page.keyboard.press(KEYS[key]);
    await page.keyboard.press("Enter");
    assert.equal(await addressAfter(page, "#3"), "#3");
    await page.keyboard.press("Space");
    assert.equal(await addressAfter(page, "#3/2"), "#3/2");
    await page.keyboard.press("Space");
    assert.equal(await addressAfter(page, "#3/3"), "#3/3");
    await page.goBack();
    assert.equal(await hash(), "");
    // The menu the reader shows after article 3: its title highlighted.
    assert.equal(await gridText(page), previewText(["Down", "Down"]));
    await page.goForward();
    assert.equal(await hash(), "#3/3");
    assert.equal(await gridText(page), previewText(["Down", "Down", "Enter", "Space", "Space"]));
    // Through the article to its end by keys: the menu replaces it in the history.
    while ((await screenKind(page)) !== "menu") await page.keyboard.press("Space");
    await page.waitForFunction(() => location.hash === "");
    assert.equal(await gridText(page), previewText(["Down", "Down"]));
    await page.close();
  });
});

describe("accessible", () => {
  test("lang; the menu as a list with the highlighted title current; articles as text", async () => {
    const { page } = await openPage(shared.browser, shared.made.url);
    assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
    const titles = run(["list", sample]).trim().split("\n").slice(1)
      .map(line => line.replace(/^\s*\d+\s+/, "").replace(/\s+\d+\s+\d+\s+\d+\s*$/, ""));
    const cdp = await page.createCDPSession();
    // What a screen reader is given: the unignored nodes of the accessibility tree.
    const exposed = async () => (await cdp.send("Accessibility.getFullAXTree")).nodes.filter(n => !n.ignored);
    const current = () => page.evaluate(() =>
      [...document.querySelectorAll("#titles li")].map(li => [li.textContent, li.getAttribute("aria-current")]));
    assert.deepEqual((await current()).map(([t]) => t), titles);
    assert.deepEqual((await current()).filter(([, c]) => c === "true").map(([t]) => t), [titles[0]]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    assert.deepEqual((await current()).filter(([, c]) => c === "true").map(([t]) => t), [titles[2]]);
    let nodes = await exposed();
    assert.ok(nodes.some(n => n.role?.value === "list" && n.name?.value === "Articles"), "the menu is a list");
    assert.equal(nodes.filter(n => n.role?.value === "listitem").length, articles);
    assert.ok(nodes.some(n => n.role?.value === "link" && n.name?.value === titles[2]));
    const status = () => page.evaluate(() => {
      const s = document.getElementById("status");
      return [s.getAttribute("aria-live"), s.textContent];
    });
    assert.deepEqual(await status(), ["polite", `${titles[2]}, 3 of ${articles}`]);
    await page.keyboard.press("Enter");
    assert.match((await status())[1], new RegExp(`^${titles[2]}, page 1;`));
    nodes = await exposed();
    const text = nodes.filter(n => n.role?.value === "StaticText").map(n => n.name?.value).join("\n");
    const firstLine = run(["show", sample, "3"]).split("\n")[0];
    assert.ok(text.includes(firstLine.trim()), "the article's text is exposed");
    assert.ok(!nodes.some(n => n.role?.value === "list" && n.name?.value === "Articles"), "no menu on an article page");
    await page.close();
  });

  test("with scripts off the titles link to each article's full text", async () => {
    const page = await shared.browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.goto(shared.made.url);
    const links = await page.evaluate(() =>
      [...document.querySelectorAll("noscript nav a, nav a")].map(a => [a.getAttribute("href"), a.textContent]));
    assert.equal(links.length, articles);
    for (let a = 1; a <= articles; a++) {
      assert.equal(links[a - 1][0], `#${a}`);
      const text = await page.evaluate(id => document.getElementById(id)?.querySelector("pre")?.textContent, String(a));
      assert.equal(text, run(["show", sample, String(a)]), `article ${a}`);
    }
    await page.close();
  });
});

describe("nothing from elsewhere", () => {
  test("the page asks for nothing but itself, and its policy refuses anything else", async () => {
    const { page, requests, errors } = await openPage(shared.browser, shared.made.url);
    for (const key of ["Enter", "Space", "Escape", "x", "Escape", "x"]) await page.keyboard.press(key);
    assert.deepEqual(requests, [shared.made.url]);
    assert.deepEqual(errors, []);
    const policy = await page.evaluate(() =>
      document.querySelector('meta[http-equiv="Content-Security-Policy"]').getAttribute("content"));
    assert.match(policy, /default-src 'none'/);
    // Script put into the page afterwards, as an injection would, does not run.
    const ran = await page.evaluate(() => {
      const s = document.createElement("script");
      s.textContent = "window.injected = true";
      document.body.appendChild(s);
      return window.injected === true;
    });
    assert.equal(ran, false);
    await page.close();
  });

  test("a static web server serves it as it is, and it reads the same", async () => {
    // A plain file server on the loopback address, for this test only.
    const bytes = readFileSync(shared.made.path);
    const server = createServer((request, response) => {
      if (request.url !== "/issue.html") {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": "text/html" }).end(bytes);
    });
    await new Promise(resolve => server.listen(0, "127.0.0.1", resolve));
    try {
      const url = `http://127.0.0.1:${server.address().port}/issue.html`;
      const { page, requests, errors } = await openPage(shared.browser, url + "#3/2");
      assert.equal(await gridText(page), previewText(["Down", "Down", "Enter", "Space"]));
      await page.keyboard.press("Escape");
      await page.keyboard.press("x");
      assert.equal(await gridText(page), previewText(["Down", "Down"]));
      assert.deepEqual(requests.map(u => u.split("#")[0]), [url]);
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      server.closeAllConnections();
      await new Promise(resolve => server.close(resolve));
    }
  });

  test("the page is at most 3 times the data file plus 40 KB", () => {
    assert.ok(shared.made.bytes <= 3 * statSync(sample).size + 40 * 1024, `${shared.made.bytes} bytes`);
  });
});

describe("text that looks like markup", () => {
  test("titles and lines with <, & and quotes show as the reader shows them, and run nothing", async () => {
    const source = join(shared.work.dir, "markup.txt"), file = join(shared.work.dir, "markup.qel");
    writeFileSync(source, [
      "@ <b>Bold</b> & \"quoted\" </script>",
      "<script>window.ran = true</script>",
      "&amp; is not &; <!-- not a comment --> \\u003c",
      "@ Second <i>",
      "a < b > c",
      "",
    ].join("\n"));
    run(["build", source, "-o", file]);
    const page = makePage(shared.work.dir, file, "markup.html");
    const { page: tab, errors } = await openPage(shared.browser, page.url);
    const keys = [];
    for (const key of ["Down", "Up", "Enter", "x", "Down", "Enter", "x"]) {
      await tab.keyboard.press(KEYS[key]);
      keys.push(key);
      assert.equal(await gridText(tab), previewText(keys, file), keys.join(" "));
    }
    assert.equal(await tab.evaluate(() => window.ran), undefined);
    assert.deepEqual(errors, []);
    const links = await tab.evaluate(() => [...document.querySelectorAll("#titles a")].map(a => a.textContent));
    assert.deepEqual(links, ["<b>Bold</b> & \"quoted\" </script>", "Second <i>"]);
    await tab.close();
  });
});

describe("look", () => {
  for (const [label, scale] of [["100 %", 1], ["200 %", 2]]) {
    test(`the frame's blocks join with no gap at ${label}`, async () => {
      const { page } = await openPage(shared.browser, shared.made.url, { width: 1280, height: 800, deviceScaleFactor: scale });
      // The frame from the grid's text: its corners and its left side.
      const lines = (await gridText(page)).split("\n");
      const top = lines.findIndex(l => l.includes("\u2588\u2580"));
      const bottom = lines.findIndex(l => l.includes("\u2588\u2584"));
      const left = lines[top].indexOf("\u2588"), right = lines[top].lastIndexOf("\u2588");
      assert.ok(top >= 0 && bottom > top + 1 && right > left + 1, "the menu's frame");
      for (let r = top + 1; r < bottom; r++) assert.equal(lines[r][left], "\u258C");
      const box = await page.evaluate(() => {
        const b = document.getElementById("screen").getBoundingClientRect();
        return { left: b.left, top: b.top, cell: b.width / 80, row: b.height / 25 };
      });
      const shot = decodePng(await page.screenshot({ type: "png" }));
      const yellow = "#FFFF55";
      // Down the left side, through every row's edge: a quarter into the cell.
      const x = Math.floor((box.left + (left + 0.25) * box.cell) * scale);
      for (let y = Math.ceil((box.top + top * box.row) * scale); y < Math.floor((box.top + (bottom + 1) * box.row) * scale); y++) {
        assert.equal(shot.at(x, y), yellow, `left side at y=${y}`);
      }
      // Along the top edge, through every cell's edge: a quarter down the row.
      const y = Math.floor((box.top + (top + 0.25) * box.row) * scale);
      for (let x2 = Math.ceil((box.left + left * box.cell) * scale); x2 < Math.floor((box.left + (right + 1) * box.cell) * scale); x2++) {
        assert.equal(shot.at(x2, y), yellow, `top edge at x=${x2}`);
      }
      await page.close();
    });
  }

  test("a 390-pixel phone in portrait shows all 80 columns; rows are whole pixels", async () => {
    const { page } = await openPage(shared.browser, shared.made.url, { width: 390, height: 844, isMobile: true, hasTouch: true });
    const box = await page.evaluate(() => {
      const s = document.getElementById("screen"), b = s.getBoundingClientRect();
      return { left: b.left, right: b.right, row: s.firstChild.getBoundingClientRect().height,
        overflow: s.scrollWidth - s.clientWidth, width: document.documentElement.scrollWidth };
    });
    assert.ok(box.left >= 0 && box.right <= 390, JSON.stringify(box));
    assert.equal(box.overflow, 0);
    assert.ok(box.width <= 390);
    assert.equal(box.row, Math.round(box.row));
    await page.close();
  });

  test("the text can be selected and found", async () => {
    const { page } = await openPage(shared.browser, shared.made.url);
    await page.keyboard.press("Enter");
    const firstLine = run(["show", sample, "1"]).split("\n")[0];
    assert.equal(await page.evaluate(t => window.find(t), firstLine.slice(0, 20)), true, "the browser's find");
    const found = await page.evaluate(() => {
      getSelection().removeAllRanges();
      const range = document.createRange();
      range.selectNodeContents(document.getElementById("screen"));
      getSelection().addRange(range);
      return String(getSelection());
    });
    assert.ok(found.includes(firstLine), "the selection holds the article's text");
    await page.close();
  });
});
