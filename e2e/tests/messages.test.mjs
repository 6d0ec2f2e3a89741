// Page messages at and past the host's length limit, as a hostile script in the page sends
// them, and a flood of calls: each is answered, the long ones refused as malformed calls, and
// the host goes on answering and painting. (e2e/bench/messages.mjs times the same.)
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { freshHome, invoke, startHost, stopHost } from "../lib/host.mjs";
import { callOfLength, floodOfCalls, MESSAGE_LIMIT } from "../lib/messages.mjs";
import { shownMainWindow } from "../lib/page.mjs";

const tooLong = `malformed call: longer than ${MESSAGE_LIMIT} bytes`;

describe("page messages and the host's length limit", () => {
  let host;
  let session;

  before(async () => {
    host = await startHost(freshHome());
    session = host.session;
    await shownMainWindow(session);
  });
  after(async () => {
    if (host) await stopHost(host);
  });

  test("a message of the limit is answered, one byte more is refused as malformed", async () => {
    const atLimit = await callOfLength(session, MESSAGE_LIMIT);
    assert.equal(typeof atLimit.ok, "string", JSON.stringify(atLimit.err));
    assert.equal((await callOfLength(session, MESSAGE_LIMIT + 1)).err, tooLong);
    // Counted in UTF-8 bytes: fewer letters than the limit, but two bytes each.
    assert.equal((await callOfLength(session, MESSAGE_LIMIT + 2, { fill: "wide" })).err, tooLong);
  });

  test("a 100 MB greeting is refused as malformed, and the host answers and paints", async () => {
    const refused = await session.executeAsync(
      `const done = arguments[0];
       window.__VK_SHELL__.invoke("greet", { name: "x".repeat(100e6) })
         .then((ok) => done({ ok: ok.length }), (err) => done({ err }));`,
    );
    assert.deepEqual(refused, { err: tooLong });
    assert.match((await invoke(session, "greet", { name: "Ana" })).ok, /^Hello, Ana! /);
    const painted = await session.executeAsync(
      `const done = arguments[0];
       requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`,
    );
    assert.equal(painted, true);
  });

  test("100,000 calls in flight at once are each answered, while the window paints", async (t) => {
    const flood = await floodOfCalls(session, 100000);
    assert.equal(flood.answered, 100000);
    assert.ok(flood.frames > 2, "frames were drawn while the calls ran");
    t.diagnostic(`longest gap between frames ${flood.maxGapMs.toFixed(0)} ms over ${flood.ms.toFixed(0)} ms`);
  });
});
