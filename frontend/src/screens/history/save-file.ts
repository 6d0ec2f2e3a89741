// The shell's save dialog and text-file writer, as the export uses them.
import { invoke, pluginCommand } from "@/page-api/shell";

export type FileFilter = {
  name: string;
  extensions: string[];
};

/** Asks the user where to save; null when the dialog was cancelled. */
export function askSavePath(filters: FileFilter[]): Promise<string | null> {
  return invoke<string | null>(pluginCommand("dialog", "save"), { options: { filters } });
}

export function writeTextFile(path: string, contents: string): Promise<null> {
  return invoke<null>(pluginCommand("fs", "write_text_file"), { path, contents });
}
