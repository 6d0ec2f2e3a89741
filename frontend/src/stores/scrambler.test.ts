import { describe, expect, it } from "vitest";
import { scrambleText, UnstorableTextError, unscrambleText, wideFormMarker } from "./scrambler";

const key = "TestKey-16-units";
const base64 = /^[A-Za-z0-9+/]*={0,2}$/;

describe("scrambler", () => {
  it.each([
    ["plain text", "true"],
    ["text longer than the key, so the key repeats", "eyJhbGciOiJIUzI1NiJ9.payload.signature-0123456789"],
    ["Latin-1 characters", "Zoë Ångström ÿ"],
    ["control characters", "\u0000\u0001\n\t"],
  ])("gives %s back unchanged, in plain Base64", (_, text) => {
    const stored = scrambleText(text, key);
    expect(stored).toMatch(base64);
    expect(stored).not.toContain(text);
    expect(unscrambleText(stored, key)).toBe(text);
  });

  it("XORs each unit with the key before the Base64 step", () => {
    // Each unit XORed with itself is 0: the key scrambled with itself is all zero bytes.
    expect(scrambleText(key, key)).toBe(btoa("\u0000".repeat(16)));
    // A value stored before wide texts could be kept still reads the same.
    expect(scrambleText("true", key)).toBe("IBcGEQ==");
  });

  it("keeps the empty text empty", () => {
    expect(scrambleText("", key)).toBe("");
    expect(unscrambleText("", key)).toBe("");
  });

  it.each([
    ["a letter beyond Latin-1", "Łukasz"],
    ["an emoji (a surrogate pair)", "😀"],
    ["a mixed record longer than the key", JSON.stringify({ name: "Zoë Łódź 東京", email: "z@example.com" })],
  ])("keeps %s in the marked wide form and gives it back", (_, text) => {
    const stored = scrambleText(text, key);
    expect(stored.startsWith(wideFormMarker)).toBe(true);
    expect(stored.slice(wideFormMarker.length)).toMatch(base64);
    expect(atob(stored.slice(wideFormMarker.length))).not.toContain("z@example.com");
    expect(unscrambleText(stored, key)).toBe(text);
  });

  it("refuses a lone surrogate, which it could not give back", () => {
    expect(() => scrambleText("\ud800x", key)).toThrow(UnstorableTextError);
  });

  it.each([
    ["not Base64", "not*base64!"],
    ["a wide form that is not Base64", `${wideFormMarker}not*base64!`],
    ["a wide form whose bytes are not UTF-8", wideFormMarker + btoa("\u00ff\u00ff".split("").map((c, i) => String.fromCharCode(c.charCodeAt(0) ^ key.charCodeAt(i))).join(""))],
  ])("rejects stored text that is %s", (_, stored) => {
    expect(() => unscrambleText(stored, key)).toThrow();
  });
});
