// Page messages as a hostile script in the page sends them, and floods of calls, for the
// message journeys and their bench.

// The host's limit on one page message, in UTF-8 bytes.
export const MESSAGE_LIMIT = 64 * 1024 * 1024;
// What the channel script adds to each message: `"key":"`, the 48 hex digits of the key, `",`.
export const KEY_BYTES = 57;

// Calls current_window with a message of exactly `bytes` bytes as the host receives it,
// handing the page API a text of its own making in place of the one JSON.stringify makes.
// `fill`: "letters" (one text of ASCII letters), "wide" (two-byte letters) or "numbers" (a list
// of zeros, the most values a text can hold). Answers {ok} or {err} as `invoke` does, and the
// milliseconds from the call to its answer.
export function callOfLength(session, bytes, { fill = "letters" } = {}) {
  return session.executeAsync(
    `const [bytes, keyBytes, fill, done] = arguments;
     let text;
     if (fill === "numbers") {
       const head = '{"cmd":"current_window","args":[';
       const tail = "0]}";
       text = head + "0,".repeat((bytes - keyBytes - head.length - tail.length) / 2) + tail;
     } else {
       const head = '{"cmd":"current_window","args":{"pad":"';
       const tail = '"}}';
       const pad = bytes - keyBytes - head.length - tail.length;
       text = head + (fill === "wide" ? "é".repeat(pad / 2) : "p".repeat(pad)) + tail;
     }
     const stringify = JSON.stringify;
     JSON.stringify = () => { JSON.stringify = stringify; return text; };
     const start = performance.now();
     const settle = (reply) => done({ ...reply, ms: performance.now() - start });
     window.__VK_SHELL__.invoke("current_window").then((ok) => settle({ ok }), (err) => settle({ err }));`,
    [bytes, KEY_BYTES, fill],
  );
}

// Sends `count` greet calls, all in flight at once (handed over 1,000 to a task, so the
// page's own script does not hold its frames), while the page notes the time of every
// animation frame. Answers how many were answered as greet answers, the longest time
// between two frames from the first call to the last answer, and the whole time.
export function floodOfCalls(session, count) {
  return session.executeAsync(
    `const [count, done] = arguments;
     let frames = [];
     let running = true;
     const tick = (t) => { frames.push(t); if (running) requestAnimationFrame(tick); };
     requestAnimationFrame((t) => {
       frames = [t];
       requestAnimationFrame(tick);
       const start = performance.now();
       const calls = [];
       let sent = 0;
       const send = () => {
         for (const end = Math.min(count, sent + 1000); sent < end; sent++) {
           calls.push(window.__VK_SHELL__.invoke("greet", { name: "n" + sent }));
         }
         if (sent < count) setTimeout(send, 0);
         else Promise.allSettled(calls).then(finish);
       };
       const finish = (settled) => {
         const ms = performance.now() - start;
         // One frame after the last answer closes the last gap.
         requestAnimationFrame((t) => {
           running = false;
           frames.push(t);
           let gap = 0;
           for (let i = 1; i < frames.length; i++) gap = Math.max(gap, frames[i] - frames[i - 1]);
           const answered = settled.filter((s, i) =>
             s.status === "fulfilled" && s.value.startsWith("Hello, n" + i + "! ")).length;
           done({ answered, maxGapMs: gap, ms, frames: frames.length });
         });
       };
       send();
     });`,
    [count],
  );
}

// The resident and peak memory of a process, in MB, from /proc.
export async function memoryOf(pid) {
  const { readFile } = await import("node:fs/promises");
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)[1]) / 1024;
  return { rssMb: field("VmRSS"), peakMb: field("VmHWM") };
}
