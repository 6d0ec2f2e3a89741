import moment from "moment";
import type { JsonValue } from "@/page-api/shell";
import { valueText } from "@/shared/json";

const timestampKey = "adaptive_gateway_timestamp";

/** A column's heading: the property key with its underscores shown as blanks. */
export function columnHeading(key: string): string {
  return key.replaceAll("_", " ");
}

/** A property as the history table shows it; the gateway's timestamp (epoch seconds) in local time. */
export function historyCell(key: string, value: JsonValue | undefined): string {
  if (key === timestampKey && typeof value === "number" && Number.isFinite(value)) {
    return moment(value * 1000).format("DD-MM-YYYY HH:mm:ss.SSS");
  }
  return valueText(value);
}
