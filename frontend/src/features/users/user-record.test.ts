import { afterEach, describe, expect, it } from "vitest";
import { editedUserRecord, expirationText, newUserRecord } from "./user-record";

function form(entries: [string, string][]): FormData {
  const data = new FormData();
  for (const [name, value] of entries) data.append(name, value);
  return data;
}

const typed: [string, string][] = [
  ["name", "Zoë"],
  ["email", "zoe@example.com"],
  ["phone", ""],
  ["password", "secret123"],
  ["administrator", "administrator"],
  ["attributes", "role"],
  ["attribute_value", "driver"],
  ["attributes", ""],
  ["attribute_value", "dropped"],
];

describe("expiration of a new account", () => {
  const zone = process.env.TZ;
  afterEach(() => {
    process.env.TZ = zone;
  });

  // Local clock times on the user's calendar, and the UTC instant they name a year later.
  it.each([
    ["Asia/Jakarta", [2026, 11, 14, 10, 30, 15, 250], "2027-12-14T03:30:15.250Z"],
    ["America/New_York", [2026, 11, 14, 22, 0, 0, 0], "2027-12-15T03:00:00.000Z"],
    ["UTC", [2028, 1, 29, 0, 0, 0, 0], "2029-02-28T00:00:00.000Z"],
    ["Asia/Jakarta", [2028, 1, 29, 12, 0, 0, 0], "2029-02-28T05:00:00.000Z"],
    ["UTC", [2026, 0, 1, 23, 5, 9, 7], "2027-01-01T23:05:09.007Z"],
  ] as [string, number[], string][])("in %s, %j local is written as %s", (tz, parts, expected) => {
    process.env.TZ = tz;
    const [year, month, ...rest] = parts as [number, number, number, number, number, number, number];
    const expiry = expirationText(new Date(year, month, ...rest));
    expect(expiry).toBe(expected);
    expect(new Date(expiry).toISOString()).toBe(expected);
  });
});

describe("user records", () => {
  it("a new account carries the switches, fixed values and the attribute map", () => {
    expect(newUserRecord(form(typed), new Date(Date.UTC(2026, 11, 14, 10, 30, 15, 250)))).toEqual({
      name: "Zoë",
      email: "zoe@example.com",
      phone: "",
      password: "secret123",
      administrator: true,
      disabled: false,
      readonly: false,
      twelveHourFormat: false,
      deviceReadOnly: false,
      limitCommands: false,
      fixedEmail: false,
      zoom: 0,
      deviceLimit: 0,
      userLimit: 0,
      expirationTime: "2027-12-14T10:30:15.250Z",
      map: "",
      attributes: { role: "driver" },
    });
  });

  const limited = {
    id: 7,
    name: "Old name",
    email: "old@example.com",
    map: "osm",
    latitude: -6.2,
    longitude: 106.8,
    zoom: 12,
    deviceLimit: 5,
    userLimit: 2,
    readonly: true,
    deviceReadOnly: true,
    limitCommands: true,
    twelveHourFormat: true,
    fixedEmail: true,
    disabled: true,
    expirationTime: "2030-01-01T00:00:00Z",
    coordinateFormat: "dms",
    poiLayer: "layer-1",
  };

  it("an edited account sends what the form shows as typed and every other field as loaded", () => {
    // A form entry for a field it shows no input for must not win over the loaded value.
    const record = editedUserRecord(form([...typed, ["zoom", "3"], ["readonly", ""]]), limited);
    const { id: _, ...unshown } = limited;
    expect(record).toEqual({
      ...unshown,
      name: "Zoë",
      email: "zoe@example.com",
      phone: "",
      password: "secret123",
      administrator: true,
      attributes: { role: "driver" },
    });
  });

  it("an edited account sends null for what the loaded account lacks, which the backend keeps", () => {
    const record = editedUserRecord(form(typed), { id: 7, name: "", email: "", latitude: "north" });
    expect(record).toMatchObject({ readonly: null, zoom: null, latitude: null, disabled: null, expirationTime: null, poiLayer: null });
    expect(record.map).toBe(""); // the one required text
  });

  it.each([
    ["on only when its entry holds the field's own name", [["administrator", "on"]], false],
    ["on with its own name", [["administrator", "administrator"]], true],
    ["off without an entry", [], false],
  ] as [string, [string, string][], boolean][])("a switch is %s", (_, entries, on) => {
    expect(editedUserRecord(form(entries), limited).administrator).toBe(on);
  });

  it("an empty password field gives the empty text, which keeps the stored password", () => {
    expect(editedUserRecord(form([["password", ""]]), limited).password).toBe("");
    expect(editedUserRecord(form([]), limited).password).toBe("");
  });
});
