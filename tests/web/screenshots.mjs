// The pictures in the README, of the sample:
//   web-1280x800.png         the menu in a laptop's window
//   web-1280x800-125.png     an article page in the same window zoomed to 125 %
//   web-forced-colours.png   the menu under forced colours (Windows high contrast)
//   web-390x844.png          an article page on a phone in portrait
//   web-390x844-large.png    the same after a tap on Large
//   web-844x390.png          the same phone turned to landscape
//   node tests/web/screenshots.mjs [OUTDIR]   (default docs/)
import { join } from "node:path";
import { launch, makePage, scratch } from "./browser.mjs";

const out = process.argv[2] || "docs";
const phone = { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };
const settle = page => page.evaluate(() => new Promise(r => requestAnimationFrame(() => setTimeout(r, 600))));
const work = scratch();
try {
  const made = makePage(work.dir);
  const browser = await launch(join(work.dir, "profile"));
  const shoot = async (name, viewport, hash, then) => {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(made.url + hash, { waitUntil: "load" });
    if (then) await then(page);
    await settle(page);
    await page.screenshot({ path: join(out, name) });
    await page.close();
  };
  await shoot("web-1280x800.png", { width: 1280, height: 800 }, "");
  // Zoom keeps the window's device pixels and gives each CSS pixel more of them.
  await shoot("web-1280x800-125.png", { width: 1280, height: 800 }, "#3/2",
    page => page.setViewport({ width: 1024, height: 640, deviceScaleFactor: 1.25 }));
  await shoot("web-forced-colours.png", { width: 1280, height: 800 }, "", async page => {
    const cdp = await page.createCDPSession();
    await cdp.send("Emulation.setEmulatedMedia", { features: [{ name: "forced-colors", value: "active" }] });
  });
  await shoot("web-390x844.png", phone, "#3/2");
  await shoot("web-390x844-large.png", phone, "#3/2", page => page.tap("#large"));
  await shoot("web-844x390.png", { ...phone, width: 844, height: 390, isLandscape: true }, "#3/2");
  await browser.close();
} finally {
  work.remove();
}
