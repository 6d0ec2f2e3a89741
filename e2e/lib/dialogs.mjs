// Answering the shell's GTK dialogs as a user would, with xdotool on the run's X display.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits for the dialog with this title, focuses it and types the keys (xdotool arguments;
// a number is a pause in milliseconds).
export async function answerDialog(title, ...steps) {
  const { stdout } = await run("xdotool", ["search", "--sync", "--onlyvisible", "--name", `^${title}$`], {
    timeout: 20000,
  });
  const id = stdout.split("\n").filter(Boolean)[0];
  await pause(500);
  await run("xdotool", ["windowfocus", "--sync", id]);
  for (const step of steps) {
    if (typeof step === "number") await pause(step);
    else await run("xdotool", step);
  }
}

/** Types a full path into the file dialog with this title and accepts it. */
export function chooseFile(title, file) {
  return answerDialog(title, ["key", "ctrl+l"], 800, ["type", "--delay", "40", file], 1000, ["key", "Return"], 1000,
    // A completion popup may have taken the first Return.
    ["search", "--onlyvisible", "--name", `^${title}$`, "key", "Return"]).catch(() => {});
}

/**
 * Answers the shell's question dialog (a message dialog without a title of its own) with a
 * key: "Return" takes its default answer, OK; "Escape" cancels.
 */
export async function answerConfirm(key) {
  const id = await waitForWindow(async () => (await shownWindows("")).at(-1));
  await pause(500);
  await run("xdotool", ["windowfocus", "--sync", id]);
  await run("xdotool", ["key", key]);
}

async function waitForWindow(probe) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    const found = await probe();
    if (found) return found;
    await pause(200);
  }
  throw new Error("timed out waiting for the question dialog");
}

/** Gives the focus back to the application's main window, as a user's click on it would. */
export async function focusMainWindow() {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Vrel Korden - "]);
  const id = stdout.split("\n").filter(Boolean)[0];
  await run("xdotool", ["windowfocus", "--sync", id]);
}

/** Types a full path into the name field of the save dialog with this title and accepts it. */
export function saveAs(title, file) {
  return answerDialog(title, ["key", "ctrl+a"], 300, ["type", "--delay", "40", file], 1000, ["key", "Return"], 1000,
    ["search", "--onlyvisible", "--name", `^${title}$`, "key", "Return"]).catch(() => {});
}

/** The ids of the shown windows with this title; none is an empty list. */
export async function shownWindows(title) {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]).catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean);
}
