// What each window does when its start page is shown: look for an update (an
// installed update ends the program), declare the main window current, and hand
// over from the splash card to the main window a little later.
import { callCommand } from "@/page-api/commands";
import { plugin } from "@/page-api/plugins";
import { WindowLabel } from "@/stores/window-label";

export const splashHandOverDelayMs = 5000;

export async function runStartupSequence(): Promise<void> {
  try {
    const update = await plugin.updaterCheck();
    if (update?.available === true && update.rid !== undefined) {
      await plugin.updaterDownloadAndInstall(update.rid);
    }
  } catch (error) {
    console.error("update check failed:", error);
  }

  try {
    await callCommand("set_window", { window: WindowLabel.MAIN });
  } catch (error) {
    console.error("set_window failed:", error);
    return;
  }

  setTimeout(() => {
    callCommand("close_splashscreen").catch((error: unknown) => console.error("close_splashscreen failed:", error));
  }, splashHandOverDelayMs);
}
