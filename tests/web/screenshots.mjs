// The pictures in the README: the sample's menu at 1280x800 and a page of
// an article on a 390x844 phone.
//   node tests/web/screenshots.mjs [OUTDIR]   (default docs/)
import { join } from "node:path";
import { launch, makePage, scratch } from "./browser.mjs";

const out = process.argv[2] || "docs";
const work = scratch();
try {
  const made = makePage(work.dir);
  const browser = await launch(join(work.dir, "profile"));
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(made.url, { waitUntil: "load" });
  await page.screenshot({ path: join(out, "web-1280x800.png") });
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 });
  await page.goto(made.url + "#3/2", { waitUntil: "load" });
  await page.screenshot({ path: join(out, "web-390x844.png") });
  await browser.close();
} finally {
  work.remove();
}
