import type { JsonValue } from "@/page-api/shell";

export type JsonRecord = { [key: string]: JsonValue };

export function isJsonObject(value: JsonValue | undefined): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A data value as a table cell shows it: texts and numbers as they are, objects and lists as JSON. */
export function cellText(value: JsonValue | undefined): string {
  if (value === undefined || value === null) return "";
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}
