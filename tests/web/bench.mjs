// The web edition's figures: the page's size beside the data file's, the
// first screen after load and each key's screen, in Debian's chromium.
//   node tests/web/bench.mjs [build/qel-press] [examples/NEWS0001.QEL]
import { statSync, writeFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
import { join } from "node:path";
import { launch, makePage, scratch } from "./browser.mjs";

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const work = scratch();
try {
  const made = makePage(work.dir);
  const data = statSync(process.env.QEL_SAMPLE || "examples/NEWS0001.QEL").size;
  const browser = await launch(join(work.dir, "profile"));
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  // From the page's last byte received to the first screen: drawn by the
  // script, and painted. An empty page's first paint, for comparison, is
  // what the browser itself takes.
  const timeLoads = async url => {
    const drawn = [], painted = [];
    for (let n = 0; n < 21; n++) {
      await page.goto(`${url}?${n}`, { waitUntil: "load" });
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => setTimeout(r, 20))));
      const [end, mark, paint] = await page.evaluate(() => [
        performance.getEntriesByType("navigation")[0].responseEnd,
        performance.getEntriesByName("first-screen")[0]?.startTime,
        performance.getEntriesByName("first-contentful-paint")[0]?.startTime]);
      drawn.push(mark - end);
      painted.push(paint - end);
    }
    return { drawn: median(drawn), painted: median(painted) };
  };
  // The same, counted as the renderer's main-thread CPU from the start of
  // the navigation to the first paint, from a trace: what the page costs
  // whatever else the machine is doing.
  const cpuToPaint = async url => {
    const costs = [];
    for (let n = 0; costs.length < 7 && n < 30; n++) {
      await page.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline", "loading"] });
      await page.goto(`${url}?cpu${n}`, { waitUntil: "load" });
      await page.evaluate(() => new Promise(r => requestAnimationFrame(() => setTimeout(r, 20))));
      const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8")).traceEvents;
      const paint = events.find(e => e.name === "firstContentfulPaint");
      if (!paint) continue;  // a trace now and then misses it
      const start = events.find(e => e.name === "navigationStart" && e.pid === paint.pid);
      const main = events.find(e => e.name === "thread_name" && e.pid === paint.pid && e.args.name === "CrRendererMain");
      costs.push(events.filter(e => e.pid === paint.pid && e.tid === main.tid && e.name === "RunTask" && e.ph === "X" &&
        e.ts >= (start ? start.ts : 0) && e.ts <= paint.ts).reduce((sum, e) => sum + (e.tdur || 0), 0) / 1000);
    }
    return median(costs);
  };
  const loads = await timeLoads(made.url);
  const cpu = await cpuToPaint(made.url);
  writeFileSync(join(work.dir, "empty.html"), "<!DOCTYPE html><p>-</p>");
  const empty = await timeLoads(pathToFileURL(join(work.dir, "empty.html")).href);
  const emptyCpu = await cpuToPaint(pathToFileURL(join(work.dir, "empty.html")).href);
  await page.goto(made.url, { waitUntil: "load" });
  // As a reader would: the first key comes after the page has been idle a moment.
  await page.evaluate(() => new Promise(r => setTimeout(r, 500)));
  // Each key: the handler, the new rows, style and layout, from the key's
  // event to a laid-out screen. Walks through every article, 300 keys.
  // Each key: the handler, the rows shown, style and layout, from the
  // key's event to a laid-out screen; 300 keys through every article. A
  // reader's keys come apart, the page idle between them (where it lays
  // out the rows the next keys can bring); keys back to back leave it no
  // time for that. The address follows after the screen is painted: that
  // is the wait after each key, not part of it.
  const walk = idleBetween => page.evaluate(async idleBetween => {
    const times = [];
    const press = async key => {
      if (times.length === 300) return;
      console.timeStamp("qel-key");
      const start = performance.now();
      dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));
      void document.getElementById("screen").getBoundingClientRect();
      document.body.offsetHeight;
      times.push(performance.now() - start);
      await new Promise(r => requestAnimationFrame(() => idleBetween ? requestIdleCallback(r) : setTimeout(r)));
    };
    while (times.length < 300) {
      for (let a = 0; a < 8; a++) {
        await press("Enter");
        for (let n = 0; n < 6; n++) await press(" ");
        await press("ArrowDown");
      }
      await press("Escape");
      await press("x");
    }
    return times;
  }, idleBetween);
  // The same walk's CPU, from a trace: each key's task on the renderer's
  // main thread, which on a busy machine is steadier than its wall time.
  await page.tracing.start({ categories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] });
  const keys = await walk(true);
  const trace = JSON.parse(Buffer.from(await page.tracing.stop()).toString("utf8")).traceEvents;
  const tasks = trace.filter(e => e.name === "RunTask" && e.ph === "X");
  const keyCpu = trace.filter(e => e.name === "TimeStamp" && JSON.stringify(e.args).includes("qel-key")).map(mark => {
    const task = tasks.find(t => t.pid === mark.pid && t.tid === mark.tid && t.ts <= mark.ts && t.ts + t.dur >= mark.ts);
    return (task?.tdur ?? 0) / 1000;
  }).sort((a, b) => a - b);
  await page.goto(made.url + "?again", { waitUntil: "load" });
  const rushed = await walk(false);
  await browser.close();
  const row = (name, value, bound) => console.log(`| ${name.padEnd(52)} | ${String(value).padStart(10)} | ${bound.padStart(14)} |`);
  console.log(`| ${"figure".padEnd(52)} | ${"web page".padStart(10)} | ${"bound".padStart(14)} |`);
  row("page size (bytes)", made.bytes, `<= ${3 * data + 40960}`);
  row("page size / data file size", (made.bytes / data).toFixed(2), "-");
  const sorted = [...keys].sort((a, b) => a - b);
  row("page received to first screen drawn (ms, median)", loads.drawn.toFixed(1), "< 50");
  row("page received to first screen painted (ms, median)", loads.painted.toFixed(1), "< 50");
  row("  an empty page: received to painted (ms, median)", empty.painted.toFixed(1), "-");
  row("main-thread CPU, navigation to first paint (ms)", cpu.toFixed(1), "< 50");
  row("  an empty page: the same (ms, median)", emptyCpu.toFixed(1), "-");
  const sortedRushed = [...rushed].sort((a, b) => a - b);
  row("key to screen laid out (ms, median)", median(keys).toFixed(2), "< 5");
  row("key to screen laid out (ms, 95th percentile)", sorted[Math.floor(sorted.length * 0.95)].toFixed(2), "< 5");
  row("key to screen laid out (ms, slowest)", sorted[sorted.length - 1].toFixed(2), "< 5");
  row("  main-thread CPU of the key's task (ms, median)", median(keyCpu).toFixed(2), "-");
  row("  main-thread CPU of the key's task (ms, slowest)", keyCpu[keyCpu.length - 1].toFixed(2), "-");
  row("  keys back to back: median (ms)", median(rushed).toFixed(2), "-");
  row("  keys back to back: slowest (ms)", sortedRushed[sortedRushed.length - 1].toFixed(2), "-");
  console.log(`(${keys.length} keys; data file ${data} bytes)`);
} finally {
  work.remove();
}
