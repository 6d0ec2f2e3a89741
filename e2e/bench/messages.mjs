// What long page messages and floods of calls cost the host, measured through the automation
// host: the time from a 100 MB message's post to its refusal and what it grew the host's
// process by (resident now, and its peak during the call), the same for greetings within the
// limit (each echoed back whole), and the longest time between two animation frames of the
// main window while 100,000 calls are in flight.
//
//   VK_HOST_BINARY=build/native-e2e/src/vrel-korden xvfb-run -a node e2e/bench/messages.mjs
//   (VK_BENCH_CALLS: the flood's calls, 100000; VK_BENCH_RUNS: runs of each, 3)
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { freshHome, startHost, stopHost } from "../lib/host.mjs";
import { callOfLength, floodOfCalls, memoryOf } from "../lib/messages.mjs";
import { shownMainWindow } from "../lib/page.mjs";

const CALLS = Number(process.env.VK_BENCH_CALLS ?? 100000);
const RUNS = Number(process.env.VK_BENCH_RUNS ?? 3);
const MB = 1e6;

function hostPid(driver) {
  const pids = execFileSync("pgrep", ["-P", String(driver.child.pid)], { encoding: "utf8" });
  return Number(pids.split("\n").filter(Boolean)[0]);
}

// A greeting of `bytes` ASCII letters: the page's time to its answer, and the host's growth.
async function greeting(session, pid, bytes) {
  const before = await memoryOf(pid);
  writeFileSync(`/proc/${pid}/clear_refs`, "5"); // the peak starts again from now
  const reply = await session.executeAsync(
    `const [bytes, done] = arguments;
     const name = "x".repeat(bytes);
     const stringifyStart = performance.now();
     JSON.stringify({ cmd: "greet", args: { name } });
     const stringifyMs = performance.now() - stringifyStart;
     let last = null;
     let gap = 0;
     let running = true;
     const tick = (t) => {
       if (last !== null) gap = Math.max(gap, t - last);
       last = t;
       if (running) requestAnimationFrame(tick);
     };
     requestAnimationFrame((t) => {
       last = t;
       requestAnimationFrame(tick);
       const start = performance.now();
       const settle = (reply) => {
         const ms = performance.now() - start;
         requestAnimationFrame((t) => {
           running = false;
           tick(t);
           done({ ...reply, ms, stringifyMs, gap });
         });
       };
       window.__VK_SHELL__.invoke("greet", { name }).then((ok) => settle({ ok: ok.length }), (err) => settle({ err }));
     });`,
    [bytes],
  );
  // Whatever the answer left behind has been let go of by the next answer.
  await session.execute("return 1");
  const after = await memoryOf(pid);
  return {
    answer: `${reply.err ?? `${reply.ok} letters back`}; the page's JSON.stringify alone ${reply.stringifyMs.toFixed(0)} ms, longest gap between frames ${reply.gap.toFixed(0)} ms`,
    ms: reply.ms,
    grownMb: after.rssMb - before.rssMb,
    peakMb: after.peakMb - before.rssMb,
  };
}

const row = (label, r) =>
  console.log(
    `${label.padEnd(26)} ${r.ms.toFixed(0).padStart(6)} ms  resident +${r.grownMb.toFixed(0).padStart(4)} MB` +
      `  peak +${r.peakMb.toFixed(0).padStart(4)} MB  ${r.answer}`,
  );

for (let run = 1; run <= RUNS; run++) {
  const host = await startHost(freshHome());
  try {
    const { session, driver } = host;
    await shownMainWindow(session);
    const pid = hostPid(driver);
    console.log(`run ${run}: host ${pid}, resident ${(await memoryOf(pid)).rssMb.toFixed(0)} MB`);
    for (const bytes of [100 * MB, 32 * MB, 1 * MB]) {
      row(`greet of ${bytes / MB} MB`, await greeting(session, pid, bytes));
    }
    // The most JSON values a message can hold: a list of zeros.
    for (const bytes of [32 * MB, 8 * MB]) {
      const before = await memoryOf(pid);
      writeFileSync(`/proc/${pid}/clear_refs`, "5");
      const reply = await callOfLength(session, bytes, { fill: "numbers" });
      await session.execute("return 1");
      const after = await memoryOf(pid);
      row(`${bytes / MB} MB list of zeros`, {
        answer: reply.err ?? JSON.stringify(reply.ok),
        ms: reply.ms,
        grownMb: after.rssMb - before.rssMb,
        peakMb: after.peakMb - before.rssMb,
      });
    }
    const flood = await floodOfCalls(session, CALLS);
    console.log(
      `${CALLS} calls in flight: ${flood.answered} answered in ${flood.ms.toFixed(0)} ms, ` +
        `${flood.frames} frames, longest gap between frames ${flood.maxGapMs.toFixed(0)} ms`,
    );
  } finally {
    await stopHost(host);
  }
}
