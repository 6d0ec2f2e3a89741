import { describe, expect, it } from "vitest";
import { scrambleText, UnstorableTextError, unscrambleText } from "./scrambler";

const key = "TestKey-16-units";

describe("scrambler", () => {
  it.each([
    ["plain text", "true"],
    ["text longer than the key, so the key repeats", "eyJhbGciOiJIUzI1NiJ9.payload.signature-0123456789"],
    ["Latin-1 characters", "Zoë Ångström ÿ"],
    ["control characters", "\u0000\u0001\n\t"],
  ])("gives %s back unchanged", (_, text) => {
    const stored = scrambleText(text, key);
    expect(stored).toMatch(/^[A-Za-z0-9+/]*={0,2}$/);
    expect(stored).not.toContain(text);
    expect(unscrambleText(stored, key)).toBe(text);
  });

  it("XORs each unit with the key before the Base64 step", () => {
    // Each unit XORed with itself is 0: the key scrambled with itself is all zero bytes.
    expect(scrambleText(key, key)).toBe(btoa("\u0000".repeat(16)));
  });

  it("keeps the empty text empty", () => {
    expect(scrambleText("", key)).toBe("");
    expect(unscrambleText("", key)).toBe("");
  });

  it("refuses a text whose scrambled units do not fit a byte", () => {
    expect(() => scrambleText("Łukasz", key)).toThrow(UnstorableTextError);
    expect(() => scrambleText("😀", key)).toThrow(UnstorableTextError);
  });

  it("rejects stored text that is not Base64", () => {
    expect(() => unscrambleText("not*base64!", key)).toThrow();
  });
});
