// The device template file: {"template": {"middlewares": [...], "attributes": {...}}},
// which carries one device's middlewares and attributes over to another.
import type { JsonObject, JsonValue } from "@/page-api/shell";
import { isJsonObject } from "@/shared/json";
import type { DeviceRecord } from "./device-list";

export type DeviceTemplate = {
  middlewares?: string[];
  attributes?: { [key: string]: JsonValue };
};

export type TemplateReading = { ok: true; template: DeviceTemplate } | { ok: false; error: string };

const refused = (error: string): TemplateReading => ({ ok: false, error });

/** Reads a template file's text; any other members of the file are ignored. */
export function parseTemplate(text: string): TemplateReading {
  let file: unknown;
  try {
    file = JSON.parse(text);
  } catch (error) {
    return refused(`the file is not JSON: ${String(error)}`);
  }
  if (!isJsonObject(file) || !("template" in file)) return refused('the file has no "template" member');
  const { template } = file;
  if (!isJsonObject(template)) return refused('"template" is not an object');
  const { middlewares, attributes } = template;
  if (middlewares !== undefined && !(Array.isArray(middlewares) && middlewares.every((name) => typeof name === "string"))) {
    return refused('"middlewares" is not a list of texts');
  }
  if (attributes !== undefined && !isJsonObject(attributes)) return refused('"attributes" is not an object');
  return {
    ok: true,
    template: { middlewares: middlewares as string[] | undefined, attributes: attributes as DeviceTemplate["attributes"] },
  };
}

/** A copy of the record whose middlewares and attributes are the template's. */
export function withTemplate<T extends JsonObject>(record: T, template: DeviceTemplate): T {
  return { ...record, middlewares: template.middlewares, attributes: template.attributes };
}

/** The file text for a record: two blanks per level, a member the record lacks left out. */
export function templateText(record: DeviceRecord): string {
  const template: { middlewares?: JsonValue; attributes?: JsonValue } = {};
  if (record.middlewares !== undefined) template.middlewares = record.middlewares;
  if (record.attributes !== undefined) template.attributes = record.attributes;
  return JSON.stringify({ template }, null, 2);
}

// Characters that would make the unique ID reach into another folder, or that no
// file name may hold on Windows.
const unsafeInFileName = /[\\/:*?"<>|\u0000-\u001f]/g;

export function exportFileName(uniqueId: string, now: Date): string {
  return `template-${uniqueId.replace(unsafeInFileName, "_")}-${now.getTime()}.json`;
}

/** Only the folder of the path chosen in the save dialog is used; the name is ours. */
export function exportTarget(chosenPath: string, fileName: string, platform: string | undefined): string {
  const separator = platform === "windows" ? "\\" : "/";
  return chosenPath.slice(0, chosenPath.lastIndexOf(separator) + 1) + fileName;
}
