import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startBackend } from "../lib/backend.mjs";
import { freshHome, invoke, mainWindow, startHost, stopHost } from "../lib/host.mjs";

// The host reads at most this many nested arrays and objects in one page message, the
// message's own object and its "args" included.
const MAX_DEPTH = 512;

// Posts a call whose "data" is a record with its "attributes" nested `levels` objects deep,
// as a hostile script in the page could: it hands the page API a text of its own making in
// place of the one JSON.stringify makes, and the channel adds the call key.
// Answers {ok} or {err} as `invoke` does.
function callNested(session, command, record, levels) {
  return session.executeAsync(
    `const [command, record, levels, done] = arguments;
     const deep = '{"attributes":'.repeat(levels) + "1" + "}".repeat(levels);
     const fields = JSON.stringify(record).slice(1, -1);
     const data = "{" + fields + (fields ? "," : "") + '"attributes":' + deep + "}";
     const stringify = JSON.stringify;
     JSON.stringify = (message) => {
       JSON.stringify = stringify;
       return '{"cmd":' + stringify(message.cmd) + ',"args":{"data":' + data + "}}";
     };
     window.__VK_SHELL__.invoke(command, {}).then((ok) => done({ ok }), (err) => done({ err }));`,
    [command, record, levels],
  );
}

const DEVICE = {
  name: "deep",
  uniqueId: "deep-1",
  status: "offline",
  disabled: false,
  lastUpdate: "2024-05-01T10:00:00Z",
  phone: "",
  model: "",
  contact: "",
  category: "",
};
const GROUP = { name: "deep" };

describe("page messages nested past the host's limit", () => {
  let backend;
  let host;
  let session;

  before(async () => {
    backend = await startBackend();
    host = await startHost(freshHome());
    session = host.session;
    await mainWindow(session);
  });
  after(async () => {
    if (host) await stopHost(host);
    if (backend) await backend.stop();
  });

  test("are answered as malformed calls, and the host goes on answering", async () => {
    const malformed = { err: `malformed call: nested more than ${MAX_DEPTH} levels deep` };
    for (const [command, record] of [
      ["create_device", DEVICE],
      ["create_group", GROUP],
    ]) {
      // message, args, data, then the attributes: far past the limit, and one level past it
      assert.deepEqual(await callNested(session, command, record, 200000), malformed, command);
      assert.deepEqual(await callNested(session, command, record, MAX_DEPTH - 2), malformed);
      // At the limit the call reaches its command, which answers on a worker thread (the
      // backend refuses the record, or there is none to reach).
      const atLimit = await callNested(session, command, record, MAX_DEPTH - 3);
      assert.equal(typeof atLimit.err, "string", JSON.stringify(atLimit));
      assert.match(atLimit.err, /^(Request failed with status code: |Failed to send request: )/);
    }
    const greeting = await invoke(session, "greet", { name: "Ana" });
    assert.match(greeting.ok, /^Hello, Ana! /);
    assert.equal(typeof (await invoke(session, "current_window")).ok, "string");
  });
});
