// Starting the host under WebKitWebDriver with a data folder of its own, and talking
// to its pages.
import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { Driver, waitFor } from "./webdriver.mjs";

export const HOST = process.env.VK_HOST_BINARY;
export const ARTIFACTS = process.env.VK_E2E_ARTIFACTS ?? path.resolve("artifacts");

if (!HOST) throw new Error("VK_HOST_BINARY names the host built with automation allowed");

// A fresh home for one run: website data, cache and configuration land here.
export function freshHome() {
  const home = mkdtempSync(path.join(tmpdir(), "vk-e2e-"));
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_CONFIG_HOME: path.join(home, "config"),
  };
}

export async function startHost(env) {
  const driver = await Driver.start(env);
  try {
    const session = await driver.session(HOST);
    return { driver, session };
  } catch (error) {
    await driver.stop();
    throw new Error(`${error.message}\n${driver.stderr()}`);
  }
}

export async function stopHost({ driver, session }) {
  // The driver starts the host as its child; a host that outlives its session (a
  // dialog still open, say) would stay on the X display and confuse later tests.
  const hosts = childPids(driver.child.pid);
  await session.close();
  await driver.stop();
  for (const pid of hosts) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // Already gone.
    }
  }
}

function childPids(parent) {
  try {
    return execFileSync("pgrep", ["-P", String(parent)], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean)
      .map(Number);
  } catch {
    return [];
  }
}

// The two windows' handles: the splash is the page at "/splashscreen", the main
// window is the other one (its router may have moved it on from "/").
export async function windows(session) {
  return waitFor("both windows", async () => {
    const found = {};
    for (const handle of await session.handles()) {
      await session.switchTo(handle);
      const path = await session.execute("return location.pathname");
      found[path === "/splashscreen" ? "splash" : "main"] = handle;
    }
    return found.splash && found.main ? found : null;
  });
}

export async function mainWindow(session) {
  return waitFor("the main window", async () => {
    for (const handle of await session.handles()) {
      await session.switchTo(handle);
      if ((await session.execute("return location.pathname")) !== "/splashscreen") return handle;
    }
    return null;
  });
}

// Calls a command from the current window's page: {ok: value} or {err: value}.
export function invoke(session, name, args) {
  return session.executeAsync(
    `const [name, args, done] = arguments;
     window.__VK_SHELL__.invoke(name, args).then((ok) => done({ ok }), (err) => done({ err }));`,
    [name, args ?? {}],
  );
}

export async function saveScreenshot(session, name) {
  mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, name);
  writeFileSync(file, Buffer.from(await session.screenshot(), "base64"));
  return file;
}
