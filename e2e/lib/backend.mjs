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

// tokenTtl: the lifetime of a sign-in token in seconds (the backend's default when absent);
// devices and records: the size of the demo fleet and of each device's history.
export async function startBackend({ tokenTtl, devices = 5, records } = {}) {
  if (!BACKEND) return null;
  const db = path.join(mkdtempSync(path.join(tmpdir(), "vk-e2e-db-")), "backend.sqlite3");
  const child = spawn(
    BACKEND,
    ["--listen", BACKEND_HOST, "--port", "3100", "--db", db, "--demo", "--demo-devices", String(devices),
      "--quiet", ...(tokenTtl ? ["--token-ttl", String(tokenTtl)] : []),
      ...(records ? ["--demo-records", String(records)] : [])],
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
    stop: async () => {
      if (exited) return;
      child.kill("SIGTERM");
      await new Promise((r) => child.once("exit", r));
    },
  };
}
