// Loading a device template from a file the user picks, and saving one next to a
// file the user names.
import { toast } from "sonner";
import { osPlatform } from "@/page-api/shell";
import { askSavePath, downloadFolder, pickFile, readTextFile, writeTextFile } from "@/page-api/plugins";
import type { DeviceRecord } from "./device-list";
import { exportFileName, exportTarget, parseTemplate, templateText, type DeviceTemplate } from "./device-template";

const importFilters = [{ name: "JSON", extensions: ["json", "JSON"] }];
const exportFilters = [{ name: "fileName", extensions: ["JSON", "json"] }];

async function readTemplateFile(): Promise<DeviceTemplate> {
  const path = await pickFile(importFilters);
  if (path === null) throw "no file was chosen";
  const reading = parseTemplate(await readTextFile(path));
  if (!reading.ok) throw `${path}: ${reading.error}`;
  return reading.template;
}

/** The picked template, or null after the failure toast; the caller changes nothing then. */
export async function importTemplate(): Promise<DeviceTemplate | null> {
  try {
    const template = await readTemplateFile();
    toast.success("Success Loaded Template", { duration: 2000 });
    return template;
  } catch (error) {
    console.error("template import failed:", error);
    toast.error("Failed to Load Imported File, File is not Supported", { duration: 5000 });
    return null;
  }
}

/** Writes the record's template as template-<unique ID>-<ms>.json into the chosen folder. */
export async function exportTemplate(record: DeviceRecord, uniqueId: string): Promise<void> {
  const text = templateText(record);
  const fileName = exportFileName(uniqueId, new Date());
  try {
    const chosen = await askSavePath(exportFilters, await downloadFolder());
    if (typeof chosen !== "string") throw "no path was chosen";
    const target = exportTarget(chosen, fileName, osPlatform());
    await writeTextFile(target, text);
    toast.success(`Success to save File: ${target}`, { duration: 5000 });
  } catch (error) {
    console.error("template export failed:", error);
    toast.error("Failed to save file", { duration: 5000 });
  }
}
