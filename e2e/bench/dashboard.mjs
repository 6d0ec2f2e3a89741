// How long a fleet takes from the sign-in click to the map, against a backend with N
// demo devices, and beside it the floors of the same run: a bare HTTP GET of the device
// list, a bare JSON.parse of a text of that length in the page, and the fixed part of
// the smallest fleet (sign-in delay, page load, first paint).
//
//   node bench/dashboard.mjs [N ...]      (run by scripts/bench-dashboard.sh)
//   VK_BENCH_RUNS: sign-ins per fleet, medians printed (3); VK_BENCH_ROUNDS: bare GETs (3);
//   VK_BENCH_WARM_UP: sign-ins to the smallest fleet before any is timed (1), which fill the
//   shader cache scripts/bench-dashboard.sh keeps (each host otherwise compiles its own);
//   VK_BENCH_QUIET: ms without a change in the markers that ends a drawing (2000); a
//   machine busy with other work can pause a page that long between two slices
import { ADMIN, BACKEND_HOST, startBackend } from "../lib/backend.mjs";
import { freshHome, startHost, stopHost } from "../lib/host.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const fleets = process.argv.slice(2).map(Number);
if (fleets.length === 0) fleets.push(200, 5000, 20000);
const ROUNDS = Number(process.env.VK_BENCH_ROUNDS ?? 3);
// Each fleet is signed in to this many times, on a fresh host each; every figure is the
// median of those runs, as one run's start-up varies by hundreds of milliseconds.
const RUNS = Number(process.env.VK_BENCH_RUNS ?? 3);
const QUIET = Number(process.env.VK_BENCH_QUIET ?? 2000);
const BASE = `http://${BACKEND_HOST}:3100/api/v1`;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(0)} ms`;

async function bareGet() {
  const login = await fetch(`${BASE}/session/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email: ADMIN.email, password: ADMIN.password }),
  });
  const { token } = await login.json();
  const times = [];
  let bytes = 0;
  for (let i = 0; i < ROUNDS; i++) {
    const start = performance.now();
    const reply = await fetch(`${BASE}/devices`, { headers: { Authorization: `Bearer ${token}` } });
    bytes = (await reply.arrayBuffer()).byteLength;
    times.push(performance.now() - start);
  }
  return { get: median(times), bytes };
}

async function shownMainWindow(session) {
  const [main] = await waitFor("the splash to close", async () => {
    const handles = await session.handles();
    return handles.length === 1 ? handles : null;
  }, { timeout: 60000 });
  await session.switchTo(main);
  await waitFor("the sign-in form", () => session.find("#email"), { timeout: 30000 });
}

async function typeInto(session, selector, text) {
  await waitFor(`${selector} to hold what was typed`, async () => {
    const field = await session.find(selector);
    await session.clear(field);
    await session.type(field, text);
    return (await session.execute("return document.querySelector(arguments[0]).value", [selector])) === text;
  });
}

// In the dashboard page: resolves once the marker pane has had icons and then no change
// for `quiet` ms, with the times of the first icon and of the moment the map first showed
// the number of devices it ends with (each cluster counted by its number), and the
// longest gap between two animation frames meanwhile (a task that kept the page busy),
// overall and from the first icon to the final count. The fleet goes on the map in slices that change nothing in the pane until each call
// ends, so the end is told by a long quiet, and "drawn" is when the final count came.
const WATCH_DRAWING = `
  const [quiet, done] = arguments;
  let pane = null, observer = null, first = 0, last = 0, reached = 0, placed = 0, gap = 0;
  const steps = [];
  let previous = performance.now();
  const shown = () => {
    let count = 0;
    for (const icon of pane.querySelectorAll(".leaflet-marker-icon"))
      count += icon.classList.contains("marker-cluster") ? Number(icon.textContent) : 1;
    return count;
  };
  const seen = () => {
    last = Date.now();
    if (!first && pane.querySelector(".leaflet-marker-icon")) first = last;
    const count = shown();
    if (count !== placed) { placed = count; reached = last; }
  };
  const frame = (now) => {
    const step = now - previous;
    gap = Math.max(gap, step);
    if (first) steps.push([Date.now(), step]);
    previous = now;
    if (!pane && (pane = document.querySelector(".leaflet-marker-pane"))) {
      observer = new MutationObserver(seen);
      observer.observe(pane, { childList: true, subtree: true, characterData: true });
      if (pane.querySelector(".leaflet-marker-icon")) seen();
    }
    if (first && Date.now() - last > quiet) {
      observer.disconnect();
      const drawGap = Math.max(0, ...steps.filter(([at, step]) => at - step <= reached).map(([, step]) => step));
      const icons = pane.querySelectorAll(".leaflet-marker-icon").length;
      done({ first, last: reached, placed, icons, gap, drawGap, pageStart: performance.timeOrigin });
    } else requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

// Longest frame while the map is zoomed in and out with its buttons and dragged.
const PAN_AND_ZOOM = `
  const done = arguments[0];
  const map = document.querySelector(".leaflet-container");
  let gap = 0, previous = performance.now(), running = true;
  const frame = (now) => { gap = Math.max(gap, now - previous); previous = now; if (running) requestAnimationFrame(frame); };
  requestAnimationFrame(frame);
  const wait = (t) => new Promise((r) => setTimeout(r, t));
  const mouse = (type, target, x, y) => target.dispatchEvent(new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0, buttons: 1 }));
  (async () => {
    const box = map.getBoundingClientRect();
    const cx = box.left + box.width / 2, cy = box.top + box.height / 2;
    for (const control of ["in", "in", "out", "out", "out"]) {
      document.querySelector(".leaflet-control-zoom-" + control).click();
      await wait(400);
    }
    mouse("mousedown", map, cx, cy);
    for (let i = 1; i <= 20; i++) { mouse("mousemove", document, cx + i * 10, cy + i * 5); await wait(16); }
    mouse("mouseup", document, cx + 200, cy + 100);
    await wait(600);
    running = false;
    done(gap);
  })();`;

async function measureInPage(session) {
  return session.executeAsync(`
    const done = arguments[0];
    (async () => {
      const start = performance.now();
      const list = await window.__VK_SHELL__.invoke("get_list_device");
      const invoke = performance.now() - start;
      const text = JSON.stringify(list);
      const times = [];
      for (let i = 0; i < 3; i++) {
        const t = performance.now();
        JSON.parse(text);
        times.push(performance.now() - t);
      }
      times.sort((a, b) => a - b);
      done({ invoke, parse: times[1], length: text.length });
    })().catch((e) => done({ error: String(e) }));`);
}

async function runFleet(devices) {
  const backend = await startBackend({ devices, records: 1 });
  if (!backend) throw new Error("VK_BACKEND_BINARY names no backend");
  const bare = await bareGet();
  const host = await startHost(freshHome());
  try {
    const { session } = host;
    await shownMainWindow(session);
    await typeInto(session, "#email", ADMIN.email);
    await typeInto(session, "#password", ADMIN.password);
    const clicked = await session.execute(
      `const t = Date.now(); document.querySelector("button[type=submit]").click(); return t;`,
    );
    await waitFor("the dashboard", async () => (await session.execute("return location.pathname")) === "/dashboard", {
      timeout: 60000,
      interval: 20,
    });
    const drawn = await session.executeAsync(WATCH_DRAWING, [QUIET]);
    const page = await measureInPage(session);
    if (page.error) throw new Error(page.error);
    const interaction = devices >= 50000 ? await session.executeAsync(PAN_AND_ZOOM) : null;
    return {
      devices,
      bytes: bare.bytes,
      get: bare.get,
      firstMarker: drawn.first - clicked,
      drawn: drawn.last - clicked,
      pageGap: drawn.gap,
      drawGap: drawn.drawGap,
      pageToDrawn: drawn.last - drawn.pageStart,
      placed: drawn.placed,
      icons: drawn.icons,
      invoke: page.invoke,
      parse: page.parse,
      interaction,
    };
  } finally {
    await stopHost(host);
    await backend.stop();
  }
}

const WARM_UP = Number(process.env.VK_BENCH_WARM_UP ?? 1);
for (let run = 1; run <= WARM_UP; run++) {
  process.stderr.write(`warming up: fleet of ${Math.min(...fleets)}, not timed...\n`);
  await runFleet(Math.min(...fleets));
}

const results = [];
for (const devices of fleets) {
  const runs = [];
  for (let run = 1; run <= RUNS; run++) {
    process.stderr.write(`fleet of ${devices}, run ${run} of ${RUNS}...\n`);
    runs.push(await runFleet(devices));
  }
  const figures = Object.keys(runs[0]).filter((key) => typeof runs[0][key] === "number");
  results.push({
    ...runs[0],
    ...Object.fromEntries(figures.map((key) => [key, median(runs.map((r) => r[key]))])),
  });
}

const fixed = results.find((r) => r.devices === Math.min(...fleets)).drawn;
console.log(
  "devices   placed   reply MB   bare GET   JSON.parse   invoke (x floor)   first marker   fleet drawn (x fixed)   page load to drawn   longest frame (while drawing)",
);
for (const r of results) {
  const floor = r.get + r.parse;
  console.log(
    [
      String(r.devices).padStart(7),
      String(r.placed).padStart(8),
      (r.bytes / 1e6).toFixed(2).padStart(10),
      ms(r.get).padStart(10),
      ms(r.parse).padStart(12),
      `${ms(r.invoke)} (${(r.invoke / floor).toFixed(2)})`.padStart(18),
      ms(r.firstMarker).padStart(14),
      `${ms(r.drawn)} (${(r.drawn / fixed).toFixed(2)})`.padStart(23),
      ms(r.pageToDrawn).padStart(20),
      `${ms(r.pageGap)} (${ms(r.drawGap)})`.padStart(20),
    ].join(" "),
  );
  console.log(`         icons on the map once drawn: ${r.icons}`);
  if (r.interaction !== null) console.log(`         longest frame while panning and zooming: ${ms(r.interaction)}`);
}
