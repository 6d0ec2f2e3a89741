// Exports a device's records to a CSV file the user places with the save dialog.
import { toast } from "sonner";
import { callCommand } from "@/page-api/commands";
import { buildCsv } from "./build-csv";
import { dataRecords } from "./data-records";
import { exportRow, rangeText, receivedWithin, type ExportRange } from "./export-rows";
import { askSavePath, writeTextFile } from "./save-file";

export const saveFailureText = "Failed to save file";
export const saveSuccessText = "Success to save File: ";

export async function exportHistory(uniqueId: string, range: ExportRange): Promise<void> {
  let records;
  try {
    const reply = await callCommand("get_single_latest_data", {
      uniqueId,
      start_date: rangeText(range.start),
      end_date: rangeText(range.end),
    });
    records = dataRecords(reply);
  } catch (error) {
    console.error("loading the records to export failed:", error);
    return;
  }
  // The records come unfiltered; only those received within the chosen range are written.
  const csv = buildCsv(records.filter((record) => receivedWithin(record, range)).map(exportRow));
  try {
    const path = await askSavePath([{ name: "history.csv", extensions: ["csv"] }]);
    if (typeof path !== "string" || path === "") throw new Error("no file was chosen");
    await writeTextFile(path, csv);
    toast.success(saveSuccessText + path, { duration: 5000 });
  } catch (error) {
    console.error("saving the export failed:", error);
    toast.error(saveFailureText, { duration: 5000 });
  }
}
