import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { ADMIN, startBackend } from "../lib/backend.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import {
  HOST,
  freshHome,
  invoke,
  saveScreenshot,
  mainWindow,
  startHost,
  stopHost,
  windows,
} from "../lib/host.mjs";

const env = freshHome();

// The X windows that are mapped with this exact title: [{position, size}].
function mappedWindows(title) {
  let ids;
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", title], {
      encoding: "utf8",
    });
  } catch {
    return []; // xdotool exits with 1 when nothing matches
  }
  return ids
    .split("\n")
    .filter(Boolean)
    .map((id) => {
      const text = execFileSync("xdotool", ["getwindowgeometry", id], { encoding: "utf8" });
      return {
        position: /Position: (\d+,\d+)/.exec(text)[1],
        size: /Geometry: (\d+x\d+)/.exec(text)[1],
      };
    });
}
const MAIN_TITLE = "^Vrel Korden - 1\\.1\\.1-rc1$";

describe("the host's windows and page calls", () => {
  let backend;
  let host;
  let session;
  let splash;
  let main;

  before(async () => {
    backend = await startBackend();
    host = await startHost(env);
    session = host.session;
    ({ splash, main } = await windows(session));
  });
  after(async () => {
    if (host) await stopHost(host);
    if (backend) await backend.stop();
  });

  test("the splash window is shown first and the main window is hidden", async () => {
    await session.switchTo(splash);
    assert.equal(await session.execute("return document.visibilityState"), "visible");
    assert.deepEqual(await session.execute("return [innerWidth, innerHeight]"), [200, 300]);
    await saveScreenshot(session, "splash.png");
    await session.switchTo(main);
    assert.equal(await session.execute("return document.visibilityState"), "hidden");
    assert.deepEqual(mappedWindows(MAIN_TITLE), []);
    // The splash has the shell's default title; it is centred as well.
    assert.deepEqual(mappedWindows("^Window$"), [{ position: "540,362", size: "200x300" }]);
  });

  test("every route of the front end is answered with the page", async () => {
    await session.switchTo(main);
    const bodies = await session.executeAsync(
      `const done = arguments[0];
       Promise.all(["/index.html", "/splashscreen", "/dashboard", "/dashboard/device/"].map(
         (p) => fetch(p).then((r) => r.text().then((t) => [r.headers.get("content-type"), t]))))
         .then(done, (e) => done(String(e)));`,
    );
    assert.ok(Array.isArray(bodies), String(bodies));
    const [index, ...routes] = bodies;
    assert.equal(index[0], "text/html");
    assert.match(index[1], /<title>Vrel Korden<\/title>/);
    for (const route of routes) assert.deepEqual(route, index);
    // The splash window itself was opened at a route that has no file of its own.
    await session.switchTo(splash);
    assert.equal(await session.execute("return document.title"), "Vrel Korden");
  });

  test("commands answer, and what nobody takes or cannot read is rejected", async () => {
    await session.switchTo(main);
    const greeting = await invoke(session, "greet", { name: "Ana" });
    assert.match(greeting.ok, /^Hello, Ana! /);
    assert.deepEqual(await invoke(session, "no_such_command"), {
      err: "Command no_such_command not found",
    });
    // The capability refuses what it does not grant before any plugin is looked for;
    // a granted command that no plugin takes is not found.
    assert.deepEqual(await invoke(session, "plugin:nobody|thing"), {
      err: "Command plugin:nobody|thing not allowed by ACL",
    });
    assert.deepEqual(await invoke(session, "plugin:menu|new"), {
      err: "Command plugin:menu|new not found",
    });
    assert.deepEqual(await invoke(session, "greet", {}), {
      err: "invalid args `name` for command `greet`: command greet missing required key name",
    });
    assert.deepEqual(await invoke(session, "plugin:app|version"), { ok: "1.1.1-rc1" });
  });

  test("typed arrays travel as raw bytes", async () => {
    await session.switchTo(main);
    const reply = await session.executeAsync(
      `const done = arguments[0];
       window.__VK_SHELL__.invoke("greet", new Uint8Array([1, 2, 3]))
         .then((ok) => done({ ok }), (err) => done({ err }));`,
    );
    assert.deepEqual(reply, {
      err:
        "invalid args `name` for command `greet`: command greet expected a value for key name " +
        "but the IPC call used a bytes payload",
    });
  });

  test("a task command answers from the worker threads", async (t) => {
    await session.switchTo(main);
    const signIn = await invoke(session, "login_process", { data: ADMIN });
    if (signIn.err === "not available in this build") {
      t.skip("the service layer is not in this build");
      return;
    }
    if (!backend) {
      // No backend to reach: the call still settles, with the client's error text.
      assert.equal(typeof signIn.err, "string", JSON.stringify(signIn));
      return;
    }
    assert.equal(typeof signIn.ok?.token, "string", JSON.stringify(signIn));
    const refused = await invoke(session, "login_process", {
      data: { email: ADMIN.email, password: "wrong" },
    });
    assert.ok(refused.err !== undefined || refused.ok?.state === false, JSON.stringify(refused));
  });

  test("no frame and no script of the page reaches the call channel", async () => {
    await session.switchTo(main);
    // A sandboxed frame (an opaque origin) is handed all the page has, as a careless page
    // might; a same-origin frame is made too. Each reports what of the shell it can reach.
    const reach = await session.executeAsync(
      `const done = arguments[0];
       const probe = \`<script>
         const reach = { channel: typeof (window.webkit && window.webkit.messageHandlers &&
                                          window.webkit.messageHandlers.vkshell) };
         try {
           parent.document.dispatchEvent(new CustomEvent("vkshell:call",
             { detail: '1 {"cmd":"greet","args":{"name":"frame"}}', cancelable: true }));
           reach.topDocument = "reached";
         } catch (e) {
           reach.topDocument = e.name;
         }
         parent.postMessage(reach, "*");
       </scr\` + \`ipt>\`;
       const seen = {};
       const frames = { sandboxed: "allow-scripts", sameOrigin: null };
       window.addEventListener("message", (e) => {
         const name = e.source === document.getElementById("sandboxed").contentWindow
           ? "sandboxed" : "sameOrigin";
         seen[name] = e.data;
         if (Object.keys(seen).length === 2) done({
           page: typeof (window.webkit && window.webkit.messageHandlers &&
                         window.webkit.messageHandlers.vkshell),
           ...seen,
         });
       });
       for (const [id, sandbox] of Object.entries(frames)) {
         const frame = document.createElement("iframe");
         frame.id = id;
         if (sandbox) frame.sandbox = sandbox;
         frame.srcdoc = probe;
         document.body.appendChild(frame);
       }`,
    );
    assert.deepEqual(reach, {
      page: "undefined",
      sandboxed: { channel: "undefined", topDocument: "SecurityError" },
      // Of the same origin it scripts the top frame, and so calls as the page does.
      sameOrigin: { channel: "undefined", topDocument: "reached" },
    });
    await session.execute(`for (const id of ["sandboxed", "sameOrigin"]) document.getElementById(id).remove();`);
    assert.match((await invoke(session, "greet", { name: "Ana" })).ok, /^Hello, Ana! /);
  });

  test("a window does not navigate away from the application's content", async () => {
    await session.switchTo(main);
    const before = await session.execute("return location.href");
    // A name that fails without asking a name server, should the navigation go through.
    const outside = `https://${"x".repeat(64)}.invalid/`;
    // The navigation's policy check reaches the host before the call made after it, and the
    // host takes the page's messages in order: once the call is answered, the navigation
    // was refused or had started.
    const reply = await session.executeAsync(
      `const done = arguments[0];
       location.href = ${JSON.stringify(outside)};
       setTimeout(() => window.__VK_SHELL__.invoke("current_window").then(done, done), 0);`,
    );
    assert.equal(typeof reply, "string");
    assert.equal(await session.request("GET", "/url"), before);
    assert.equal(await session.execute("return location.href"), before);
    assert.match(before, /^app:\/\/localhost\//);
  });

  test("both windows share one local storage", async () => {
    await session.switchTo(main);
    await session.execute(`localStorage.setItem("vk-e2e", "kept")`);
    await session.switchTo(splash);
    // Each page's storage follows the other's writes a moment later.
    await waitFor(
      "the splash to see the main window's write",
      async () => (await session.execute(`return localStorage.getItem("vk-e2e")`)) === "kept",
      { timeout: 5000 },
    );
  });

  test("close_splashscreen closes the splash and shows the main window", async () => {
    if ((await session.handles()).includes(splash)) {
      await session.switchTo(splash);
      // The splash page goes away with its call, so the driver cannot wait for its reply.
      await session.execute(`window.__VK_SHELL__.invoke("close_splashscreen")`);
    }
    await waitFor("the splash to close", async () => (await session.handles()).length === 1);
    await session.switchTo(main);
    await waitFor(
      "the main window to show",
      async () => (await session.execute("return document.visibilityState")) === "visible",
    );
    assert.deepEqual(await session.execute("return [innerWidth, innerHeight]"), [1024, 768]);
    // Titled with the version, and centred on the 1280 x 1024 screen.
    await waitFor("the main window to be mapped", async () => mappedWindows(MAIN_TITLE).length);
    assert.deepEqual(mappedWindows(MAIN_TITLE), [{ position: "128,128", size: "1024x768" }]);
    await saveScreenshot(session, "main.png");
    // Called again, from the main window: no splash to close, and it still answers.
    assert.deepEqual(await invoke(session, "close_splashscreen"), { ok: null });
  });
});

describe("a restart", () => {
  test("keeps local storage", async () => {
    const host = await startHost(env);
    try {
      await mainWindow(host.session);
      assert.equal(await host.session.execute(`return localStorage.getItem("vk-e2e")`), "kept");
    } finally {
      await stopHost(host);
    }
  });
});

describe("a start-up that fails", () => {
  test("a context that cannot be built ends it with code 101 after one line", () => {
    const run = spawnSync(HOST, [], {
      env: { ...freshHome(), VK_TEST_FAIL_CONTEXT: "1" },
      encoding: "utf8",
      timeout: 20000,
    });
    assert.equal(run.status, 101);
    assert.equal(run.stderr.split("\n").filter(Boolean).length, 1, run.stderr);
    assert.match(run.stderr, /context/);
  });

  test("without a display the build of the application fails with code 101", () => {
    const { DISPLAY, WAYLAND_DISPLAY, ...rest } = freshHome();
    const run = spawnSync(HOST, [], { env: rest, encoding: "utf8", timeout: 20000 });
    assert.equal(run.status, 101);
    assert.match(run.stderr, /^error while running the application: .+\n$/);
  });
});
