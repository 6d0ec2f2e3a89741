// Exports a device's records within a time range to a CSV file the user places with the
// save dialog. The backend gives a device's records newest first, a page at a time, so the
// export pages on until a page reaches back before the range's start.
import { toast } from "sonner";
import { callCommand } from "@/page-api/commands";
import { askSavePath, writeTextFile } from "@/page-api/plugins";
import { buildCsvInSteps } from "./build-csv";
import { dataRecords, type DataRecord } from "./data-records";
import { exportRow, rangeText, receivedTime, receivedWithin, type ExportRange } from "./export-rows";
import { pageSize } from "./use-history-page";

export const saveFailureText = "Failed to save file";
export const saveSuccessText = "Success to save File: ";
export const emptyRangeText = "No records in the chosen range";

/** The device's records received within the range, newest first; `onProgress` hears the count so far. */
export async function recordsWithin(uniqueId: string, range: ExportRange, onProgress: (found: number) => void): Promise<DataRecord[]> {
  const found: DataRecord[] = [];
  const limits = { start_date: rangeText(range.start), end_date: rangeText(range.end) };
  for (let page = 1; ; page++) {
    const list = dataRecords(await callCommand("get_single_latest_data", { uniqueId, page, ...limits }));
    for (const record of list) if (receivedWithin(record, range)) found.push(record);
    onProgress(found.length);
    const oldest = receivedTime(list.at(-1));
    if (list.length < pageSize || (oldest !== null && oldest < range.start.getTime())) return found;
  }
}

export async function exportHistory(uniqueId: string, range: ExportRange, onProgress: (found: number) => void = () => {}): Promise<void> {
  let records;
  try {
    records = await recordsWithin(uniqueId, range, onProgress);
  } catch (error) {
    console.error("loading the records to export failed:", error);
    return;
  }
  if (records.length === 0) {
    toast.warning(emptyRangeText, { duration: 5000 });
    return;
  }
  try {
    const csv = await buildCsvInSteps(records.map(exportRow));
    const path = await askSavePath([{ name: "history.csv", extensions: ["csv"] }]);
    if (typeof path !== "string" || path === "") throw new Error("no file was chosen");
    await writeTextFile(path, csv);
    toast.success(saveSuccessText + path, { duration: 5000 });
  } catch (error) {
    console.error("saving the export failed:", error);
    toast.error(saveFailureText, { duration: 5000 });
  }
}
