// The records the device forms send, built from what the form holds when it is saved.
import { attributeMap, isEmptyMiddlewareList, middlewareList } from "@/shared/forms/form-values";
import type { JsonObject } from "@/page-api/shell";
import type { DeviceRecord } from "./device-list";

const typed = (data: FormData, name: string): string => {
  const entry = data.get(name);
  return entry === null ? "" : typeof entry === "string" ? entry : entry.name;
};

/** A new device: what was typed, no status, not disabled, registered now. */
export function registrationRecord(form: HTMLFormElement, now: Date): JsonObject {
  const data = new FormData(form);
  const middlewares = middlewareList(data);
  const instant = now.toISOString();
  return {
    name: typed(data, "name"),
    uniqueId: typed(data, "uniqueId"),
    status: "",
    disabled: false,
    lastUpdate: instant,
    phone: typed(data, "phone"),
    model: "",
    contact: "",
    category: "",
    registrationDate: instant,
    attributes: attributeMap(data),
    middlewares: isEmptyMiddlewareList(middlewares) ? [] : middlewares,
  };
}

/**
 * The loaded record with the edit form's values written over it. Every other member the
 * backend sent stays as loaded (whether the device is disabled, when it was registered);
 * only the time of the last update is the save's. Nothing selected is the empty list.
 */
export function applyEdits(record: DeviceRecord, form: HTMLFormElement, now: Date): DeviceRecord {
  const data = new FormData(form);
  const middlewares = middlewareList(data);
  return {
    ...record,
    name: typed(data, "name"),
    status: typed(data, "status"),
    phone: typed(data, "phone"),
    attributes: attributeMap(data),
    middlewares: isEmptyMiddlewareList(middlewares) ? [] : middlewares,
    // The one required member the form has no input for; a record without it is enabled.
    disabled: typeof record.disabled === "boolean" ? record.disabled : false,
    lastUpdate: now.toISOString(),
  };
}
