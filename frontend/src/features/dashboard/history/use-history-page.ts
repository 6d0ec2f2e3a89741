// One page of a device's data records, 100 to a page, with the number of pages.
import { useCallback, useEffect, useRef, useState } from "react";
import { callCommand } from "@/page-api/commands";
import type { JsonValue } from "@/page-api/shell";
import { isJsonObject } from "@/shared/json";
import { dataRecords, propertiesOf, type DataRecord } from "./data-records";

export const pageSize = 100;

function pageCount(reply: JsonValue): number {
  const count = isJsonObject(reply) ? reply.count : undefined;
  return typeof count === "number" && Number.isFinite(count) && count > 0 ? Math.ceil(count / pageSize) : 0;
}

export interface HistoryPage {
  rows: DataRecord[];
  page: number;
  totalPages: number;
  columns: string[];
}

export function useHistoryPage(uniqueId: string) {
  const [shown, setShown] = useState<HistoryPage>({ rows: [], page: 1, totalPages: 0, columns: [] });
  // A reply for an earlier request (another device, another page) must not replace a newer one.
  const latest = useRef(0);

  const loadPage = useCallback(
    async (page = 1) => {
      const mine = ++latest.current;
      try {
        const list = dataRecords(await callCommand("get_single_latest_data", { uniqueId, page }));
        const totalPages = pageCount(await callCommand("get_count_devices_data", { uniqueId }));
        if (mine !== latest.current) return;
        setShown({ rows: list, page, totalPages, columns: Object.keys(propertiesOf(list[0])) });
      } catch (error) {
        console.error("loading the device history failed:", error);
      }
    },
    [uniqueId],
  );

  useEffect(() => {
    void loadPage(1);
  }, [loadPage]);

  return { ...shown, loadPage };
}
