import { attributeMap } from "@/shared/forms/form-values";
import type { JsonObject, JsonValue } from "@/page-api/shell";

/** A group as the backend lists it. */
export interface Group {
  id: number | string;
  name: string;
  attributes?: Record<string, string | null> | null;
  [member: string]: JsonValue | undefined;
}

/** What both group forms send: the name as typed and the attribute map. */
export function groupRecord(form: HTMLFormElement): JsonObject {
  const data = new FormData(form);
  const name = data.get("name");
  return { name: typeof name === "string" ? name : "", attributes: attributeMap(data) };
}
