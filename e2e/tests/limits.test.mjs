// What a hostile page, file or settings file can hand the host: every limit refuses at
// once with a clear text, and the host goes on answering its page and its backend.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, symlinkSync, truncateSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { ADMIN, startBackend } from "../lib/backend.mjs";
import { freshHome, invoke, mainWindow, startHost, stopHost } from "../lib/host.mjs";

const env = freshHome();
const downloads = path.join(env.HOME, "Downloads");
const MiB = 1024 * 1024;

// The host finds ".env" from its working folder up; WebKitWebDriver starts it in its own.
const workFolder = mkdtempSync(path.join(tmpdir(), "vk-e2e-work-"));
const hugeValue = "h".repeat(200 * 1024);
writeFileSync(path.join(workFolder, ".env"), `VK_E2E_HUGE=${hugeValue}\nVK_E2E_AFTER=yes\n`);

// A backend command from the worker threads: it settles (signed in when there is a
// backend, the client's error text when there is none).
async function backendAnswers(session, backend) {
  const signIn = await invoke(session, "login_process", { data: ADMIN });
  if (backend) {
    assert.equal(typeof signIn.ok?.token, "string", "the sign-in was answered with a token");
  } else {
    assert.equal(typeof signIn.err, "string", "the sign-in was answered");
  }
}

describe("limits on what reaches the host", () => {
  let backend;
  let host;
  let session;

  before(async () => {
    mkdirSync(downloads, { recursive: true });
    backend = await startBackend();
    const started = process.cwd();
    process.chdir(workFolder);
    try {
      host = await startHost(env);
    } finally {
      process.chdir(started);
    }
    session = host.session;
    await session.switchTo(await mainWindow(session));
  });
  after(async () => {
    if (host) await stopHost(host);
    if (backend) await backend.stop();
  });

  test("a .env value too long to pass on is named on the error stream, and the host starts", async () => {
    assert.match((await invoke(session, "greet", { name: "Ana" })).ok, /^Hello, Ana! /);
    const stderr = host.driver.stderr();
    assert.match(stderr, /\.env: VK_E2E_HUGE is not set: longer than the 131072 bytes/);
    assert.ok(!stderr.includes(hugeValue.slice(0, 64)), "the value is never written");
  });

  test("fs reads refuse FIFOs, files past 16 MiB and over-long paths at once", async () => {
    const fifo = path.join(downloads, "pipe");
    execFileSync("mkfifo", [fifo]);
    // Eight at once held every worker until something wrote to the FIFO.
    const reads = await Promise.all(
      Array.from({ length: 8 }, (_, i) =>
        invoke(session, i % 2 ? "plugin:fs|read_file" : "plugin:fs|read_text_file", { path: fifo })),
    );
    for (const read of reads) assert.deepEqual(read, { err: `not a regular file: ${fifo}` });
    await backendAnswers(session, backend);

    const big = path.join(downloads, "big.bin");
    writeFileSync(big, "");
    truncateSync(big, 16 * MiB + 1);
    assert.deepEqual(await invoke(session, "plugin:fs|read_file", { path: big }), {
      err: `file too large to read: ${big} (16777217 bytes, at most 16777216)`,
    });

    // Past the download folder through a link: refused as ever.
    const zero = path.join(downloads, "template.json");
    symlinkSync("/dev/zero", zero);
    assert.deepEqual(await invoke(session, "plugin:fs|read_text_file", { path: zero }), {
      err: `forbidden path: ${zero}`,
    });

    const deep = downloads + "/a".repeat(40000);
    assert.deepEqual(await invoke(session, "plugin:fs|exists", { path: deep }), {
      err: `path too long: ${deep.length} bytes (at most 4095)`,
    });
    await backendAnswers(session, backend);
  });

  test("a file of a mebibyte reaches the page whole as numbers", async () => {
    const file = path.join(downloads, "bytes.bin");
    const bytes = Buffer.alloc(MiB);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 7) % 256;
    writeFileSync(file, bytes);
    const seen = await session.executeAsync(
      `const [file, done] = arguments;
       window.__VK_SHELL__.invoke("plugin:fs|read_file", { path: file }).then(
         (numbers) => done({ length: numbers.length,
                             sum: numbers.reduce((s, b, i) => (s + b * (i % 13)) % 1000003, 0) }),
         (err) => done({ err }));`,
      [file],
    );
    const sum = bytes.reduce((s, b, i) => (s + b * (i % 13)) % 1000003, 0);
    assert.deepEqual(seen, { length: MiB, sum });
  });

  test("a dialog text past its limit is refused before any dialog is drawn", async () => {
    assert.deepEqual(
      await invoke(session, "plugin:dialog|message", { message: "m".repeat(10 * MiB) }),
      { err: `dialog message too long: ${10 * MiB} bytes (at most 16384)` },
    );
    assert.deepEqual(
      await invoke(session, "plugin:dialog|save", {
        options: { title: "t".repeat(1025), defaultPath: "$DOWNLOAD/x.json" },
      }),
      { err: "dialog title too long: 1025 bytes (at most 1024)" },
    );
    // The event loop is free: the in-place command and a backend command answer.
    assert.match((await invoke(session, "greet", { name: "Bo" })).ok, /^Hello, Bo! /);
    await backendAnswers(session, backend);
  });
});
