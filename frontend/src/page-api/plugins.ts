// Typed calls of the shell plugins' commands the page uses (app, updater, dialog, path,
// fs); no module outside page-api names a plugin command.
import { invoke, pluginCommand, type JsonValue } from "./shell";

export interface UpdateCheck {
  available?: boolean;
  rid?: number | string;
  currentVersion?: string;
  version?: string;
  date?: string;
  body?: string;
}

export type FileFilter = {
  name: string;
  extensions: string[];
};

export const plugin = {
  appVersion: () => invoke<string>(pluginCommand("app", "version")),
  updaterCheck: () => invoke<UpdateCheck | null>(pluginCommand("updater", "check"), {}),
  updaterDownloadAndInstall: (rid: number | string) =>
    invoke<null>(pluginCommand("updater", "download_and_install"), { rid }),
};

/** Asks a yes-or-no question in the shell's native confirmation dialog. */
export async function askUser(question: string): Promise<boolean> {
  try {
    return (await invoke<boolean>(pluginCommand("dialog", "confirm"), { message: question })) === true;
  } catch (error) {
    console.error("the confirmation dialog failed:", error);
    return false;
  }
}

/** The one file picked in the open dialog, or null when it was cancelled. */
export async function pickFile(filters: FileFilter[]): Promise<string | null> {
  const picked = await invoke<unknown>(pluginCommand("dialog", "open"), { options: { multiple: false, filters } });
  return typeof picked === "string" ? picked : null;
}

/** Asks the user where to save, starting in a folder when one is given; null when the dialog was cancelled. */
export function askSavePath(filters: FileFilter[], defaultPath?: string): Promise<string | null> {
  const options: { [key: string]: JsonValue } = defaultPath === undefined ? { filters } : { filters, defaultPath };
  return invoke<string | null>(pluginCommand("dialog", "save"), { options });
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

export function writeTextFile(path: string, contents: string): Promise<null> {
  return invoke<null>(pluginCommand("fs", "write_text_file"), { path, contents });
}
