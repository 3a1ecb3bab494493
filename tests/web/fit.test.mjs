// The web edition on phones, under zoom and high contrast, on paper, on
// the clipboard and with scripts off: it must fit whoever reads it.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  addressAfter, decodePng, gridText, openPage, previewText, run, sample, sampleInBrowser, screenKind,
} from "./browser.mjs";

const shared = sampleInBrowser();
const phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const turned = { ...phone, width: 844, height: 390, isLandscape: true };

// Where the grid and the key bar stand, in CSS pixels of the window.
async function layout(page) {
  return page.evaluate(() => new Promise(done => requestAnimationFrame(() => {
    const s = document.getElementById("screen"), grid = s.getBoundingClientRect();
    const keys = document.getElementById("keys").getBoundingClientRect();
    done({
      width: document.documentElement.clientWidth, height: document.documentElement.clientHeight,
      ratio: devicePixelRatio, grid: { left: grid.left, top: grid.top, right: grid.right, bottom: grid.bottom },
      keys: { top: keys.top, bottom: keys.bottom }, row: s.firstChild.getBoundingClientRect().height,
      font: parseFloat(getComputedStyle(s).fontSize), scrollWidth: document.documentElement.scrollWidth,
      sideways: s.parentElement.scrollWidth - s.parentElement.clientWidth,
    });
  })));
}

function assertFits(box, what) {
  const near = (a, b) => Math.abs(a - b) <= 1;
  assert.ok(box.keys.top >= 0 && box.keys.bottom <= box.height + 0.5, `${what}: key bar inside: ${JSON.stringify(box)}`);
  assert.ok(box.grid.top >= 0 && box.grid.bottom <= box.keys.top + 0.5, `${what}: grid above the keys: ${JSON.stringify(box)}`);
  assert.ok(near(box.grid.left, box.width - box.grid.right), `${what}: centred across: ${JSON.stringify(box)}`);
  assert.ok(near(box.grid.top, box.height - box.keys.bottom) || box.grid.top < 1, `${what}: centred down: ${JSON.stringify(box)}`);
}

describe("fit", () => {
  test("a phone turned to landscape and back keeps the screen centred and the keys inside, load after load", async () => {
    const { page, errors } = await openPage(shared.browser, shared.made.url + "#3/2", phone);
    for (let load = 0; load < 20; load++) {
      if (load > 0) await page.reload({ waitUntil: "load" });
      assertFits(await layout(page), `load ${load}, portrait`);
      await page.setViewport(turned);
      assertFits(await layout(page), `load ${load}, landscape`);
      await page.setViewport(phone);
      assertFits(await layout(page), `load ${load}, portrait again`);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("browser zoom to 200 % doubles the rows in device pixels, also after a reload; pinch zoom leaves the layout", async () => {
    const { page } = await openPage(shared.browser, shared.made.url, { width: 1280, height: 800 });
    const normal = await layout(page);
    // What zoom does to a page: the same window in device pixels, twice the pixels per CSS pixel.
    await page.setViewport({ width: 640, height: 400, deviceScaleFactor: 2 });
    const zoomed = await layout(page);
    assert.ok(zoomed.row * 2 >= 1.8 * normal.row, `rows of ${normal.row} then ${zoomed.row * 2} device pixels`);
    assert.ok(zoomed.keys.bottom <= zoomed.height + 0.5, "the keys stay inside the window");
    assert.ok(zoomed.sideways > 0 && zoomed.scrollWidth <= zoomed.width, "the grid scrolls sideways, not the page");
    await page.reload({ waitUntil: "load" });
    assert.equal((await layout(page)).row, zoomed.row, "a reload keeps the zoomed size");
    // Pinch zoom scales the visual viewport only: the layout is not fitted again.
    const cdp = await page.createCDPSession();
    await cdp.send("Emulation.setPageScaleFactor", { pageScaleFactor: 2 });
    assert.equal(await page.evaluate(() => visualViewport.scale), 2);
    assert.equal((await layout(page)).row, zoomed.row);
    await page.close();
  });

  test("Large on a phone in portrait: text of 14 CSS pixels or more, scrolling sideways, keys in reach", async () => {
    const { page } = await openPage(shared.browser, shared.made.url + "#3", phone);
    const small = await layout(page);
    assert.ok(small.font < 14, `fitted text of ${small.font}px`);
    assert.ok(small.grid.right <= small.width, "all 80 columns in the window");
    // On a loaded machine a touch can outlast the long-press time and send
    // no click: the tap is tried again, only once the first has surely not
    // come (a second one that did would turn Large off).
    const large = await page.$("#large");
    for (let attempt = 0; attempt < 3; attempt++) {
      await large.tap();
      const pressed = await page.waitForFunction(
        () => document.getElementById("large").getAttribute("aria-pressed") === "true", { timeout: 3000 })
        .then(() => true, () => false);
      if (pressed) break;
    }
    const big = await layout(page);
    assert.ok(big.font >= 14, `large text of ${big.font}px`);
    assert.ok(big.sideways > 0 && big.scrollWidth <= big.width, `the grid scrolls sideways, not the page: ${JSON.stringify(big)}`);
    assert.ok(big.keys.bottom <= big.height + 0.5 && big.grid.bottom <= big.keys.top + 0.5, JSON.stringify(big));
    assert.equal(await page.evaluate(() => document.getElementById("large").getAttribute("aria-pressed")), "true");
    // Reading on: a new page starts at its left edge; the choice lasts the reload.
    const across = () => page.evaluate(() => document.getElementById("screen").parentElement.scrollLeft);
    await page.evaluate(() => { document.getElementById("screen").parentElement.scrollLeft = 300; });
    await page.waitForFunction(() => document.getElementById("screen").parentElement.scrollLeft > 0);
    await new Promise(done => setTimeout(done, 100));
    await page.keyboard.press("Space");
    assert.equal(await across(), 0);
    assert.equal(await gridText(page), previewText(["Down", "Down", "Enter", "Space"]));
    await page.reload({ waitUntil: "load" });
    assert.equal((await layout(page)).font, big.font);
    await page.close();
  });
});

describe("pixels", () => {
  // The menu at each ratio: every row boundary down column 2 (blue from
  // row 3 to row 23) is blue, and the frame's left side is yellow all the
  // way down, no seam or notch at any row's edge.
  for (const [ratio, forced] of [[1.25, false], [1.5, false], [3, false], [1, true]]) {
    test(`ratio ${ratio}${forced ? " under forced colours" : ""}: rows meet with no seam and the frame is whole`, async () => {
      const page = await shared.browser.newPage();
      if (forced) {
        const cdp = await page.createCDPSession();
        await cdp.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
        assert.equal(await page.evaluate(() => matchMedia("(forced-colors: active)").matches), true);
      }
      await page.setViewport({ width: 1280, height: 800, deviceScaleFactor: ratio });
      await page.goto(shared.made.url, { waitUntil: "load" });
      const lines = (await gridText(page)).split("\n");
      const top = lines.findIndex(l => l.includes("\u2588\u2580")), bottom = lines.findIndex(l => l.includes("\u2588\u2584"));
      const left = lines[top].indexOf("\u2588");
      const box = await page.evaluate(() => {
        const b = document.getElementById("screen").getBoundingClientRect();
        return { left: b.left, top: b.top, cell: b.width / 80, row: b.height / 25 };
      });
      const shot = decodePng(await page.screenshot({ type: "png" }));
      const x = (column, part) => Math.floor((box.left + (column + part) * box.cell) * ratio);
      const y = row => Math.round((box.top + row * box.row) * ratio);
      for (let row = 3; row < 23; row++) {
        for (const at of [y(row) - 1, y(row), y(row) + 1]) assert.equal(shot.at(x(1, 0.5), at), "#0000AA", `blue at row ${row}'s edge, y=${at}`);
      }
      for (let at = y(top); at < y(bottom + 1); at++) assert.equal(shot.at(x(left, 0.25), at), "#FFFF55", `the frame's side at y=${at}`);
      if (forced) {
        // The highlighted title and the next: their colours differ, inside and around the letters.
        const [title] = JSON.parse(await page.evaluate(() => JSON.stringify(JSON.parse(document.getElementById("data").textContent).titles)));
        const colours = row => new Set(Array.from({ length: Math.round((title.to - title.from) * box.cell * ratio) },
          (_, k) => shot.at(x(title.from - 1, 0) + k, Math.floor((box.top + (row - 0.5) * box.row) * ratio))));
        const highlighted = colours(title.row), plain = colours(title.row + 1);
        const own = [...highlighted].filter(c => !plain.has(c));
        assert.ok(own.length > 0, `highlighted ${[...highlighted]} against ${[...plain]}`);
        // Large, pressed, shows so in the system's colours too.
        await page.click("#large");
        const looks = await page.evaluate(() => [...document.querySelectorAll("#keys button")]
          .map(b => [b.getAttribute("aria-pressed"), getComputedStyle(b).backgroundColor]));
        const pressed = looks.find(([p]) => p === "true")[1];
        assert.ok(looks.every(([p, bg]) => p === "true" || bg !== pressed), JSON.stringify(looks));
      }
      await page.close();
    });
  }
});

describe("history", () => {
  // Back to the menu, up one and into that article: in one task, and as
  // keys of their own, each pressed as soon as the last was handled; and
  // with a browser that takes longer to go back than the page waits for it.
  for (const [how, together, slowBack] of [["one task", true, 0], ["one by one", false, 0],
                                           ["a browser slow to go back", false, 2500]]) {
    test(`keys pressed while leaving an article are not lost, and leave no stray entry (${how})`, async () => {
      const { page } = await openPage(shared.browser, shared.made.url);
      const length = await page.evaluate(() => history.length);
      await page.keyboard.press("End");
      await page.keyboard.press("Enter");
      assert.equal(await addressAfter(page, `#${articles()}`), `#${articles()}`);
      if (slowBack) {
        await page.evaluate(ms => {
          const back = history.back.bind(history);
          history.back = () => setTimeout(back, ms);
        }, slowBack);
      }
      if (together) {
        await page.evaluate(() => {
          for (const key of ["x", "ArrowUp", "Enter"]) dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
        });
      } else {
        for (const key of ["x", "ArrowUp", "Enter"]) {
          await page.keyboard.press(key);
          // Time for the page to start going back before the next key.
          if (slowBack && key === "x") await new Promise(done => setTimeout(done, 200));
        }
      }
      assert.equal(await addressAfter(page, `#${articles() - 1}`), `#${articles() - 1}`);
      await new Promise(done => setTimeout(done, 300 + slowBack));
      assert.equal(await page.evaluate(() => location.hash), `#${articles() - 1}`);
      assert.equal(await gridText(page), previewText(["End", "Enter", "x", "Up", "Enter"]));
      assert.equal(await page.evaluate(() => history.length), length + 1);
      await page.goBack();
      assert.equal(await page.evaluate(() => location.hash), "");
      assert.equal(await gridText(page), previewText(["End", "Up"]));
      await page.close();
    });
  }

  test("a browser slow to go back while the menu stays: the page goes back once, not off the page", async () => {
    const { page } = await openPage(shared.browser, shared.made.url);
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    assert.equal(await addressAfter(page, `#${articles()}`), `#${articles()}`);
    // Longer than the page waits for the browser to say it arrived.
    await page.evaluate(() => {
      const back = history.back.bind(history);
      window.backs = 0;
      history.back = () => {
        window.backs++;
        setTimeout(back, 2500);
      };
    });
    await page.keyboard.press("x");
    await page.waitForFunction(() => history.state === null && location.hash === "", { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.backs), 1);
    assert.equal(page.url(), shared.made.url);
    assert.equal(await gridText(page), previewText(["End", "Enter", "x"]));
    await page.close();
  });

  // A Back comes as popstate, then as hashchange in a task of its own; a key
  // can come between them. Here the page's hashchange listeners are held
  // until the test lets them run, right after a key, in the same task.
  // Each key waits for the address it leads to, so that the Back happens.
  for (const [how, keys, leave] of [
    ["the page's own, on leaving an article by keys", [["ArrowDown", ""], ["Enter", "#2"], ["ArrowDown", "#2/2"], ["ArrowUp"]],
      () => {}],
    ["the browser's", [["ArrowDown", ""], ["Enter", "#2"]], page => page.goBack()],
  ]) {
    test(`a key between a Back's popstate and its hashchange is not undone (${how})`, async () => {
      const page = await shared.browser.newPage();
      await page.evaluateOnNewDocument(() => {
        const add = window.addEventListener;
        window.held = [];
        window.addEventListener = function (type, listener, options) {
          if (type !== "hashchange") return add.call(this, type, listener, options);
          return add.call(this, type, e => window.held.push(() => listener(e)), options);
        };
      });
      await page.goto(shared.made.url, { waitUntil: "load" });
      for (const [key, address] of keys) {
        await page.keyboard.press(key);
        if (address !== undefined) assert.equal(await addressAfter(page, address), address, key);
      }
      await leave(page);
      await page.waitForFunction(() => location.hash === "" && window.held.length > 0, { timeout: 5000 });
      await page.evaluate(() => {
        dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
        for (const listener of window.held.splice(0)) listener();
      });
      assert.equal(await addressAfter(page, "#2"), "#2");
      assert.equal(await gridText(page), previewText(["Down", "Enter", "Down", "Up", "Enter"]));
      await page.close();
    });
  }

  test("after a reload in an article, Back and leaving by keys both return to the one menu entry", async () => {
    const { page } = await openPage(shared.browser, shared.made.url);
    const length = await page.evaluate(() => history.length);
    const reloadInArticle = async () => {
      for (const key of ["ArrowDown", "ArrowDown", "Enter", "Space", "Space"]) await page.keyboard.press(key);
      assert.equal(await addressAfter(page, "#3/3"), "#3/3");
      await page.reload({ waitUntil: "load" });
      assert.equal(await gridText(page), previewText(["Down", "Down", "Enter", "Space", "Space"]));
    };
    await reloadInArticle();
    await page.goBack({ waitUntil: "load" });
    assert.equal(await page.evaluate(() => location.hash), "");
    assert.equal(await gridText(page), previewText(["Down", "Down"]));
    // Into the article again, reloaded, and out of it by keys to its end.
    await page.keyboard.press("Home");
    await reloadInArticle();
    while ((await screenKind(page)) !== "menu") await page.keyboard.press("Space");
    await page.waitForFunction(() => location.hash === "");
    assert.equal(await page.evaluate(() => history.length), length + 1, "the article's entry, for Forward");
    // One Back from that menu leaves the page: no second menu entry on the way.
    await page.goBack();
    assert.equal(page.url(), "about:blank");
    await page.close();
  });

  test("an address that names no page shows the menu at the page's plain address", async () => {
    for (const hash of ["#1/2", "#3/1", "#99", "#0", "#junk", "#3/9"]) {
      const { page } = await openPage(shared.browser, shared.made.url + hash);
      assert.equal(await gridText(page), previewText([]), hash);
      assert.equal(await page.evaluate(() => location.href), shared.made.url, hash);
      await page.close();
    }
    // Followed while reading: the same.
    const { page } = await openPage(shared.browser, shared.made.url + "#3/2");
    await page.evaluate(() => { location.hash = "#3/77"; });
    await page.waitForFunction(() => location.hash === "");
    assert.equal(await gridText(page), previewText([]));
    await page.close();
  });
});

function articles() {
  return run(["list", sample]).trim().split("\n").length - 1;
}

describe("copy and print", () => {
  test("Select All and copy on an article page gives its 25 rows, blank ones too, and nothing else", async () => {
    const { page } = await openPage(shared.browser, shared.made.url + "#3/2");
    await shared.browser.defaultBrowserContext().overridePermissions("file://", ["clipboard-read", "clipboard-write"]);
    await page.keyboard.down("Control");
    await page.keyboard.press("a");
    await page.keyboard.up("Control");
    await page.evaluate(() => document.execCommand("copy"));
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const lines = copied.replace(/\n$/, "").split("\n");
    assert.equal(lines.length, 25, JSON.stringify(copied));
    assert.deepEqual(lines.map(l => l.trimEnd()), previewText(["Down", "Down", "Enter", "Space"]).split("\n").map(l => l.trimEnd()));
    await page.close();
  });

  for (const [hash, article] of [["#3/2", 3], ["#8", 8], ["#5/2", 5]]) {
    test(`printing ${hash} prints article ${article} whole, line for line`, async () => {
      const { page } = await openPage(shared.browser, shared.made.url + hash);
      const pdf = join(shared.work.dir, "print.pdf");
      writeFileSync(pdf, await page.pdf({ format: "A4" }));
      // The printout is in 10 pt type of one width: pdftotext places each glyph by that width.
      const advance = await page.evaluate(() => {
        const probe = document.createElement("pre");
        probe.style.cssText = "position:absolute;font:100px 'DejaVu Sans Mono','Liberation Mono',monospace";
        probe.textContent = "0".repeat(100);
        document.body.appendChild(probe);
        const width = probe.getBoundingClientRect().width / 100 / 100;
        probe.remove();
        return width;
      });
      const printed = execFileSync("pdftotext", ["-fixed", String(10 * advance), pdf, "-"], { encoding: "utf8" });
      const lines = text => text.replace(/\f/g, "").split("\n").map(l => l.trimEnd()).join("\n").replace(/\n+$/, "");
      assert.equal(lines(printed), lines(run(["show", sample, String(article)])));
      await page.close();
    });
  }

  test("printing the menu prints the issue's title line and the list of titles", async () => {
    const { page } = await openPage(shared.browser, shared.made.url);
    const pdf = join(shared.work.dir, "menu.pdf");
    writeFileSync(pdf, await page.pdf({ format: "A4" }));
    const printed = execFileSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).split("\n").map(l => l.trim()).filter(l => l);
    const titles = run(["list", sample]).trim().split("\n").slice(1)
      .map(line => line.replace(/^\s*\d+\s+/, "").replace(/\s+\d+\s+\d+\s+\d+\s*$/, ""));
    assert.deepEqual(printed, [previewText([]).split("\n")[0].trim(), ...titles]);
    await page.close();
  });
});

describe("scripts off", () => {
  test("on a 390-pixel phone: no wider than the window, long lines wrap, tables scroll in their block, a heading", async () => {
    const page = await shared.browser.newPage();
    await page.setJavaScriptEnabled(false);
    await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true });
    await page.goto(shared.made.url);
    const seen = await page.evaluate(() => {
      const h1 = document.querySelector("h1"), table = document.querySelector("#text .t");
      return {
        width: document.documentElement.scrollWidth, window: document.documentElement.clientWidth,
        heading: h1.textContent, headingHeight: h1.getBoundingClientRect().height,
        table: table && { scroll: table.scrollWidth, client: table.clientWidth, overflow: getComputedStyle(table).overflowX },
      };
    });
    assert.ok(seen.width <= seen.window, JSON.stringify(seen));
    assert.equal(seen.heading, previewText([]).split("\n")[0].trim());
    assert.ok(seen.headingHeight > 0, "the heading shows");
    assert.ok(seen.table && seen.table.scroll > seen.table.client && seen.table.overflow === "auto", JSON.stringify(seen.table));
    await page.close();
  });
});
