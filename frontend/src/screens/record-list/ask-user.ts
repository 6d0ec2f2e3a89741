import { invoke, pluginCommand } from "@/page-api/shell";

/** Asks a yes-or-no question in the shell's native confirmation dialog. */
export async function askUser(question: string): Promise<boolean> {
  try {
    return (await invoke<boolean>(pluginCommand("dialog", "confirm"), { message: question })) === true;
  } catch (error) {
    console.error("the confirmation dialog failed:", error);
    return false;
  }
}
