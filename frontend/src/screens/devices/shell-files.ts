// The shell's open dialog, path and fs plugin calls for the device template files;
// saving goes through the save dialog and writer the history export uses.
import { invoke, pluginCommand } from "@/page-api/shell";
import type { FileFilter } from "@/screens/history/save-file";

/** The one file picked in the open dialog, or null when it was cancelled. */
export async function pickFile(filters: FileFilter[]): Promise<string | null> {
  const picked = await invoke<unknown>(pluginCommand("dialog", "open"), { options: { multiple: false, filters } });
  return typeof picked === "string" ? picked : null;
}

/** The user's download folder, or nothing when the shell cannot name it. */
export async function downloadFolder(): Promise<string | undefined> {
  try {
    const folder = await invoke<unknown>(pluginCommand("path", "resolve_directory"), { directory: "download" });
    return typeof folder === "string" && folder !== "" ? folder : undefined;
  } catch {
    return undefined;
  }
}

export const readTextFile = (path: string) => invoke<string>(pluginCommand("fs", "read_text_file"), { path });
