// What the Devices screen asks for and how it reads the paged list reply.
import type { CommandArgs } from "@/page-api/commands";
import type { JsonObject, JsonValue } from "@/page-api/shell";
import { isJsonObject } from "@/shared/json";

export const pageSize = 10;

/** A device as the backend sends it; the edit form sends the whole object back. */
export type DeviceRecord = JsonObject;

export interface DevicePageView {
  rows: DeviceRecord[];
  totalPages: number;
}

export function deviceListArgs(page: number, search: string): CommandArgs<"get_list_device_v2"> {
  return search === "" ? { page, limit: pageSize } : { page, limit: pageSize, search: { device_unique_id: search } };
}

/** Rows and page count of a reply; a count that is not a number counts as no device. */
export function readDevicePage(reply: JsonValue): DevicePageView {
  const page = isJsonObject(reply) ? reply : {};
  const counted = isJsonObject(page.count) ? page.count.count : undefined;
  const count = typeof counted === "number" && Number.isFinite(counted) && counted > 0 ? counted : 0;
  const rows = Array.isArray(page.data) ? page.data.flatMap((row) => (isJsonObject(row) ? [row] : [])) : [];
  return { rows, totalPages: Math.ceil(count / pageSize) };
}

/** The "No" column: rows are numbered on from the pages before. */
export function rowNumber(page: number, index: number): number {
  return (page - 1) * pageSize + index + 1;
}
