// The shell's save dialog and text-file writer, as the export uses them.
import { invoke, pluginCommand, type JsonValue } from "@/page-api/shell";

export type FileFilter = {
  name: string;
  extensions: string[];
};

/** Asks the user where to save, starting in a folder when one is given; null when the dialog was cancelled. */
export function askSavePath(filters: FileFilter[], defaultPath?: string): Promise<string | null> {
  const options: { [key: string]: JsonValue } = defaultPath === undefined ? { filters } : { filters, defaultPath };
  return invoke<string | null>(pluginCommand("dialog", "save"), { options });
}

export function writeTextFile(path: string, contents: string): Promise<null> {
  return invoke<null>(pluginCommand("fs", "write_text_file"), { path, contents });
}
