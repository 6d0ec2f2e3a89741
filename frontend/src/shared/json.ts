// Reading the JSON values that commands reply with.
import type { JsonValue } from "@/page-api/shell";

export type JsonRecord = { [key: string]: JsonValue };

export function isJsonObject(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A value as a table cell or form field shows it: texts as they are, absent or null as nothing, anything else as JSON. */
export function valueText(value: JsonValue | undefined): string {
  if (value === undefined || value === null) return "";
  return typeof value === "string" ? value : JSON.stringify(value);
}
