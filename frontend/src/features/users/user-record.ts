// The user records the two user forms send, built from what the form holds. A boolean
// field is on when the form has an entry of that name holding the field's own name (a
// switch that is on); a number field is its entry's number, else 0.
import moment from "moment";
import { attributeMap } from "@/shared/forms/form-values";
import type { JsonObject, JsonValue } from "@/page-api/shell";

/** A user account as the backend lists it. */
export interface User {
  id: number | string;
  name: string;
  email: string;
  phone?: string | null;
  administrator?: boolean | null;
  attributes?: Record<string, string | null> | null;
  [member: string]: JsonValue | undefined;
}

export const passwordRuleText = "Password must contain at least 8 characters, including letters and numbers";

const text = (data: FormData, name: string) => {
  const entry = data.get(name);
  return typeof entry === "string" ? entry : "";
};
const flag = (data: FormData, name: string) => data.getAll(name).includes(name);
const number = (data: FormData, name: string) => Number(data.get(name)) || 0;

const fixedFlags = ["readonly", "twelveHourFormat", "deviceReadOnly", "limitCommands", "fixedEmail"] as const;
const limits = ["zoom", "deviceLimit", "userLimit"] as const;

/**
 * One calendar year after `now` on the user's calendar, written as that instant in UTC: the
 * "Z" the backend reads must name UTC, not the local wall-clock time.
 */
export function expirationText(now: Date): string {
  return moment(now).add(1, "year").utc().format("YYYY-MM-DDTHH:mm:ss.SSS[Z]");
}

function commonFields(data: FormData): JsonObject {
  const record: JsonObject = {
    name: text(data, "name"),
    email: text(data, "email"),
    phone: text(data, "phone"),
    password: text(data, "password"),
    administrator: flag(data, "administrator"),
  };
  for (const field of fixedFlags) record[field] = flag(data, field);
  for (const field of limits) record[field] = number(data, field);
  record.map = "";
  record.attributes = attributeMap(data);
  return record;
}

/** The new account: what the add form holds, enabled or not, expiring in a year. */
export function newUserRecord(data: FormData, now: Date): JsonObject {
  return { ...commonFields(data), disabled: flag(data, "disabled"), expirationTime: expirationText(now) };
}

// What the edit form has no input for, with the type the host reads each as.
const unshownOnEdit = {
  readonly: "boolean",
  twelveHourFormat: "boolean",
  deviceReadOnly: "boolean",
  limitCommands: "boolean",
  fixedEmail: "boolean",
  disabled: "boolean",
  zoom: "number",
  deviceLimit: "number",
  userLimit: "number",
  latitude: "number",
  longitude: "number",
  map: "string",
  coordinateFormat: "string",
  expirationTime: "string",
  poiLayer: "string",
} as const;

/**
 * The edited account: what the form shows as typed, and every other field as the loaded
 * account holds it, so an edit changes only what was edited. A field the account came
 * without goes as null, which the backend reads as "keep". Its password is the empty
 * text unless a new one was typed; the backend keeps the stored password for that too.
 */
export function editedUserRecord(data: FormData, loaded: User): JsonObject {
  const record = commonFields(data);
  for (const [field, type] of Object.entries(unshownOnEdit)) {
    const value = loaded[field];
    record[field] = typeof value === type ? (value as JsonValue) : null;
  }
  // The one required text among them.
  if (record.map === null) record.map = "";
  return record;
}
