// One page of a device's data records, 100 to a page, with the number of pages.
import { useState } from "react";
import { screenLoad, useCommandSequence } from "@/page-api/hooks";
import type { JsonValue } from "@/page-api/shell";
import { isJsonObject } from "@/shared/json";
import { dataRecords, propertiesOf, type DataRecord } from "./data-records";

export const pageSize = 100;

function pageCount(reply: JsonValue | undefined): number {
  const count = isJsonObject(reply) ? reply.count : undefined;
  return typeof count === "number" && Number.isFinite(count) && count > 0 ? Math.ceil(count / pageSize) : 0;
}

export interface HistoryPage {
  rows: DataRecord[];
  page: number;
  totalPages: number;
  columns: string[];
  /** The device's load has answered, and it holds no record at all. */
  noRecords: boolean;
}

const nothingYet: HistoryPage = { rows: [], page: 1, totalPages: 0, columns: [], noRecords: false };

export function useHistoryPage(uniqueId: string) {
  // The page asked for, of the device it was asked for; another device starts at page 1.
  const [wanted, setWanted] = useState({ uniqueId, page: 1 });
  const page = wanted.uniqueId === uniqueId ? wanted.page : 1;
  // The page, then the count. Until a load has answered, and when it fails, what was shown
  // stays: the kept answer names the page it is of.
  const { data } = useCommandSequence(
    [
      ["get_single_latest_data", { uniqueId, page }],
      ["get_count_devices_data", { uniqueId }],
    ],
    {
      ...screenLoad,
      keepPreviousData: true,
      onError: (error) => console.error("loading the device history failed:", error),
    },
  );

  let shown = nothingYet;
  if (data !== undefined) {
    const rows = dataRecords(data.replies[0] ?? null);
    const [, args] = data.calls[0]!;
    const { page: shownPage, uniqueId: shownDevice } = args as { page?: number | null; uniqueId: string };
    const totalPages = pageCount(data.replies[1]);
    shown = {
      rows,
      page: shownPage ?? 1,
      totalPages,
      columns: Object.keys(propertiesOf(rows[0])),
      // A kept answer of the device chosen before says nothing of this one.
      noRecords: shownDevice === uniqueId && rows.length === 0 && totalPages === 0,
    };
  }

  return { ...shown, loadPage: (next: number) => setWanted({ uniqueId, page: next }) };
}
