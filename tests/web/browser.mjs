// Debian's chromium under puppeteer-core, the web edition made by the
// built qel-press, and what the tests read back from the page.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { after, before } from "node:test";
import { pathToFileURL } from "node:url";
import puppeteer from "puppeteer-core";

export const press = process.env.QEL_PRESS || "build/qel-press";
export const sample = process.env.QEL_SAMPLE || "examples/NEWS0001.QEL";
export const chromiumPath = process.env.QEL_CHROMIUM || "/usr/bin/chromium";

export function run(args) {
  return execFileSync(press, args, { encoding: "utf8", timeout: 30000 });
}

// The screen the reader shows after `keys` (preview's key names), as
// 25 lines of 80 glyphs.
export function previewText(keys, file = sample) {
  return run(["preview", file, "--keys", keys.join(" "), "--format", "text"]).replace(/\n$/, "");
}

// Each cell's [foreground, background] as preview's HTML gives them.
export function previewColours(keys, file = sample) {
  const html = run(["preview", file, "--keys", keys.join(" "), "--format", "html"]);
  const rows = [];
  for (const line of html.split("\n")) {
    if (!line.startsWith("<div><span")) continue;
    const row = [];
    for (const m of line.matchAll(/<span style="color:(#[0-9A-F]{6});background:(#[0-9A-F]{6})">(.*?)<\/span>/g)) {
      const text = m[3].replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
      for (const _ of text) row.push([m[1], m[2]]);
    }
    rows.push(row);
  }
  return rows;
}

// A directory of its own that goes when the test ends.
export function scratch() {
  const dir = mkdtempSync(join(tmpdir(), "qel-web-"));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

export function makePage(dir, file = sample, name = "issue.html") {
  const out = join(dir, name);
  run(["web", file, "-o", out]);
  return { path: out, url: pathToFileURL(out).href, bytes: readFileSync(out).length };
}

// For the tests of one file: a directory of their own, the sample's page
// in it and a browser, there from before the first test (the fields are
// set then) and gone after the last.
export function sampleInBrowser() {
  const shared = { work: null, made: null, browser: null };
  before(async () => {
    shared.work = scratch();
    shared.made = makePage(shared.work.dir);
    shared.browser = await launch(join(shared.work.dir, "profile"));
  });
  after(async () => {
    try {
      if (shared.browser) await shared.browser.close();
    } finally {
      if (shared.work) shared.work.remove();
    }
  });
  return shared;
}

// As root chromium needs --no-sandbox; the other flags keep it from
// reaching for the network, which here is closed.
export async function launch(profileDir) {
  return puppeteer.launch({
    executablePath: chromiumPath,
    headless: true,
    userDataDir: profileDir,
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--font-render-hinting=none"],
    protocolTimeout: 60000,
  });
}

// Every request the page makes is recorded; any but the page's own is
// refused.
export async function openPage(browser, url, viewport = { width: 1280, height: 800 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const requests = [];
  await page.setRequestInterception(true);
  const own = url.split("#")[0];
  page.on("request", request => {
    requests.push(request.url());
    if (request.url().split("#")[0] === own) request.continue();
    else request.abort();
  });
  const errors = [];
  page.on("pageerror", e => errors.push(String(e)));
  page.on("console", m => { if (m.type() === "error") errors.push(m.text()); });
  await page.goto(url, { waitUntil: "load" });
  return { page, requests, errors };
}

export async function gridText(page) {
  return page.evaluate(() =>
    [...document.getElementById("screen").children].map(r => r.querySelector(".on").textContent.padEnd(80, " ")).join("\n"));
}

// The page's address once it has followed the screen (it does so after
// the screen is painted), or what it is after 5 s.
export async function addressAfter(page, hash) {
  await page.waitForFunction(h => location.hash === h, { timeout: 5000 }, hash).catch(() => {});
  return page.evaluate(() => location.hash);
}

export async function screenKind(page) {
  return page.evaluate(() => document.body.dataset.screen);
}

// The colours the page shows for cells [row, column] (1-based), as
// #RRGGBB: null for the foreground of a blank the page left out.
export async function cellColours(page, cells) {
  return page.evaluate(cells => {
    const hex = rgb => {
      const m = rgb.match(/\d+/g);
      return "#" + m.slice(0, 3).map(n => Number(n).toString(16).padStart(2, "0").toUpperCase()).join("");
    };
    const rows = document.getElementById("screen").children;
    return cells.map(([row, column]) => {
      const rowEl = rows[row - 1].querySelector(".on");
      let at = 0;
      for (const el of rowEl.children) {
        const length = [...el.textContent].length;
        if (column <= at + length) {
          const style = getComputedStyle(el);
          if (el.tagName === "B") return [style.getPropertyValue("--f").trim(), style.getPropertyValue("--b").trim()];
          return [hex(style.color), hex(style.backgroundColor)];
        }
        at += length;
      }
      return [null, hex(getComputedStyle(rowEl).backgroundColor)];
    });
  }, cells);
}

// The middle of cell [row, column] in the page's CSS pixels.
export async function cellPoint(page, row, column) {
  const box = await page.evaluate(() => {
    const b = document.getElementById("screen").getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return { x: box.left + (column - 0.5) * box.width / 80, y: box.top + (row - 0.5) * box.height / 25 };
}

// A PNG screenshot as RGB pixels: 8-bit RGB or RGBA, not interlaced, as
// chromium writes them.
export function decodePng(buffer) {
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at), type = buffer.toString("latin1", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("unexpected PNG form");
      channels = { 2: 3, 6: 4 }[body[9]];
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels, pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      pixels[y * stride + x] = (line[x] + predictor) & 255;
    }
  }
  return {
    width, height,
    at(x, y) {
      const i = y * stride + x * channels;
      return "#" + [0, 1, 2].map(k => pixels[i + k].toString(16).padStart(2, "0").toUpperCase()).join("");
    },
  };
}
