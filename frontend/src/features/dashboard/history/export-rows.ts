// What the history export writes: one row per data record, and the chosen time range.
import dayjs from "dayjs";
import type { JsonValue } from "@/page-api/shell";
import { propertiesOf, type DataRecord } from "./data-records";

/**
 * The export row of a record: receive time, IMEI and name, the measured properties, then
 * the middlewares and attributes. A property under one of those names takes that column's
 * place (the record's own middlewares and attributes win over a property of the same name).
 */
export function exportRow(record: DataRecord): Map<string, JsonValue | undefined> {
  const row = new Map<string, JsonValue | undefined>([
    ["recv_serveer_time", record.recvServerTime],
    ["imei", record.device_unique_id],
    ["name", record.name],
  ]);
  for (const [key, value] of Object.entries(propertiesOf(record))) row.set(key, value);
  row.set("middlewares", record.middlewares);
  row.set("attributes", record.attributes);
  return row;
}

export interface ExportRange {
  start: Date;
  end: Date;
}

/** How the date fields show a day, and the only form a typed day is read in. */
export const dayFormat = "YYYY-MM-DD";

/**
 * The local day a date field's text names, or null when the text is empty, partial or no
 * day of the calendar ("2026-02-30"): only a whole date counts, never a guess from a part.
 */
export function typedDay(text: string): Date | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const [year, month, date] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const day = new Date(year, month - 1, date);
  day.setFullYear(year);
  return day.getFullYear() === year && day.getMonth() === month - 1 && day.getDate() === date ? day : null;
}

/**
 * A day at the time input's "HH:mm" or "HH:mm:ss", local time. The end of a range takes in
 * the whole minute (or second) it names.
 */
export function rangeLimit(day: Date, time: string, end: "start" | "end"): Date {
  const [hours = 0, minutes = 0, seconds] = time.split(":").map(Number);
  const limit = dayjs(day).startOf("day").hour(hours).minute(minutes).second(seconds ?? 0);
  if (end === "start") return limit.toDate();
  return (seconds === undefined ? limit.second(59) : limit).millisecond(999).toDate();
}

/** The text form of a range limit: local date and time with its offset. */
export function rangeText(limit: Date): string {
  return dayjs(limit).format("YYYY-MM-DDTHH:mm:ssZ");
}

/** When the server received a record, in milliseconds since the epoch; null when it cannot be read. */
export function receivedTime(record: DataRecord | undefined): number | null {
  const received = record?.recvServerTime;
  if (typeof received !== "string" && typeof received !== "number") return null;
  const time = new Date(received).getTime();
  return Number.isFinite(time) ? time : null;
}

/** Whether a record was received within the range, both ends included; a record without a readable time is not. */
export function receivedWithin(record: DataRecord, range: ExportRange): boolean {
  const time = receivedTime(record);
  return time !== null && time >= range.start.getTime() && time <= range.end.getTime();
}
