// The shell's dialog, path and fs plugin calls for the device template files.
import { invoke, pluginCommand, type JsonValue } from "@/page-api/shell";

export type FileFilter = {
  name: string;
  extensions: string[];
};

/** The one file picked in the open dialog, or null when it was cancelled. */
export async function pickFile(filters: FileFilter[]): Promise<string | null> {
  const picked = await invoke<unknown>(pluginCommand("dialog", "open"), { options: { multiple: false, filters } });
  return typeof picked === "string" ? picked : null;
}

/** The path chosen in the save dialog, or null when it was cancelled. */
export async function pickSavePath(filters: FileFilter[], defaultPath?: string): Promise<string | null> {
  const options: { [key: string]: JsonValue } = defaultPath === undefined ? { filters } : { filters, defaultPath };
  const picked = await invoke<unknown>(pluginCommand("dialog", "save"), { options });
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

export const writeTextFile = (path: string, contents: string) =>
  invoke<null>(pluginCommand("fs", "write_text_file"), { path, contents });
