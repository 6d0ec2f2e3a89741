// The tracking backend with a fresh demo database, for the journeys that reach it.
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { waitFor } from "./webdriver.mjs";

export const BACKEND = process.env.VK_BACKEND_BINARY;
// The e2e host is built to reach its backend here (port 3100 is fixed in the host).
export const BACKEND_HOST = process.env.VK_E2E_BACKEND_HOST ?? "127.0.0.77";
export const ADMIN = { email: "admin@vrelkorden.example", password: "e2e-admin-password" };
// The demo's account without administration rights.
export const OPERATOR = { email: "user@vrelkorden.example", password: "e2e-user-password" };

// tokenTtl: the lifetime of a sign-in token in seconds (the backend's default when absent);
// devices and records: the size of the demo fleet and of each device's history; newest:
// the time of the demo's newest record (a Date).
export async function startBackend({ tokenTtl, devices = 5, records, newest } = {}) {
  if (!BACKEND) return null;
  const db = path.join(mkdtempSync(path.join(tmpdir(), "vk-e2e-db-")), "backend.sqlite3");
  const demo = ["--demo", "--demo-devices", String(devices),
    ...(records ? ["--demo-records", String(records)] : []),
    ...(newest ? ["--demo-time", newest.toISOString()] : [])];
  const options = [...(tokenTtl ? ["--token-ttl", String(tokenTtl)] : [])];
  const handle = { ...(await spawnBackend(db, [...demo, ...options])) };
  // A journey may stop its backend and start it again on the same database, whose
  // sign-ins stay valid.
  handle.restart = async () => {
    await handle.stop();
    Object.assign(handle, await spawnBackend(db, options));
  };
  return handle;
}

async function spawnBackend(db, extra) {
  const child = spawn(
    BACKEND,
    ["--listen", BACKEND_HOST, "--port", "3100", "--db", db, "--quiet", ...extra],
    {
      env: {
        ...process.env,
        VK_ADMIN_PASSWORD: ADMIN.password,
        VK_DEMO_USER_PASSWORD: "e2e-user-password",
      },
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  let exited = false;
  child.once("exit", () => (exited = true));
  await waitFor("the backend to listen", async () => {
    if (exited) throw new Error(`the backend ended: ${output}`);
    return /^listening on/m.test(output);
  }, { timeout: 180000 });
  return {
    // A journey may pause its own backend (SIGSTOP, then SIGCONT) to hold a reply back.
    pid: child.pid,
    stop: async () => {
      if (exited) return;
      child.kill("SIGTERM");
      await new Promise((r) => child.once("exit", r));
    },
  };
}

/**
 * The backend's own API, signed in as the administrator: what the journeys read back to
 * see what reached the backend, not only what the page said.
 */
export async function backendApi() {
  const base = `http://${BACKEND_HOST}:3100`;
  const call = async (method, path, { token, body } = {}) => {
    const response = await fetch(base + path, {
      method,
      headers: {
        "Content-Type": "application/json",
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text === "" ? null : JSON.parse(text);
  };
  const { token } = await call("POST", "/api/v1/session/login", { body: ADMIN });
  return {
    get: (path) => call("GET", path, { token }),
    // For records the page could not make itself, such as an attribute without a value.
    post: (path, body) => call("POST", path, { token, body }),
  };
}
