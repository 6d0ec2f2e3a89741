// The device's data records as the history reads them.
import type { JsonValue } from "@/page-api/shell";
import { isJsonObject, type JsonRecord } from "@/shared/json";

export type DataRecord = JsonRecord;

/** The record's measured values; nothing when it carries none. */
export function propertiesOf(record: DataRecord | undefined): JsonRecord {
  const properties = record?.properties;
  return isJsonObject(properties) ? properties : {};
}

export function dataRecords(reply: JsonValue): DataRecord[] {
  return Array.isArray(reply) ? reply.filter(isJsonObject) : [];
}
