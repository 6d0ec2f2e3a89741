// A small client of the W3C WebDriver HTTP API, enough to drive the host's windows
// through WebKitWebDriver.
import { spawn } from "node:child_process";
import net from "node:net";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function waitFor(what, probe, { timeout = 15000, interval = 100 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  while (Date.now() < deadline) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    await new Promise((r) => setTimeout(r, interval));
  }
  throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ""}`);
}

export class Driver {
  static async start(env) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], {
      env,
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const driver = new Driver(`http://127.0.0.1:${port}`, child, () => stderr);
    await waitFor("WebKitWebDriver", async () => (await driver.request("GET", "/status")).ready);
    return driver;
  }

  constructor(base, child, stderr) {
    this.base = base;
    this.child = child;
    this.stderr = stderr;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const data = await response.json();
    if (!response.ok) {
      const error = new Error(`${method} ${path}: ${data.value?.error}: ${data.value?.message}`);
      error.webdriver = data.value;
      throw error;
    }
    return data.value;
  }

  async session(binary) {
    const value = await this.request("POST", "/session", {
      capabilities: {
        alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } },
      },
    });
    return new Session(this, value.sessionId);
  }

  async stop() {
    this.child.kill("SIGTERM");
    await new Promise((r) => this.child.once("exit", r));
  }
}

// The key that names an element reference in WebDriver's JSON.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  request(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  handles() {
    return this.request("GET", "/window/handles");
  }

  switchTo(handle) {
    return this.request("POST", "/window", { handle });
  }

  execute(script, args = []) {
    return this.request("POST", "/execute/sync", { script, args });
  }

  // Runs fn's body with a callback as the last argument; resolves with what it passes.
  executeAsync(script, args = []) {
    return this.request("POST", "/execute/async", { script, args });
  }

  screenshot() {
    return this.request("GET", "/screenshot");
  }

  // The first element that matches, by CSS selector or, from "//", by XPath.
  async find(selector) {
    const using = selector.startsWith("//") ? "xpath" : "css selector";
    const found = await this.request("POST", "/element", { using, value: selector });
    return found[ELEMENT];
  }

  async findAll(selector) {
    const using = selector.startsWith("//") ? "xpath" : "css selector";
    const found = await this.request("POST", "/elements", { using, value: selector });
    return found.map((element) => element[ELEMENT]);
  }

  click(element) {
    return this.request("POST", `/element/${element}/click`, {});
  }

  clear(element) {
    return this.request("POST", `/element/${element}/clear`, {});
  }

  // Types as a user would: key events into the focused element.
  type(element, text) {
    return this.request("POST", `/element/${element}/value`, { text });
  }

  async close() {
    try {
      await this.request("DELETE", "");
    } catch {
      // The application may have ended already.
    }
  }
}
