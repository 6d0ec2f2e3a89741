// Light scrambling of the values kept in local storage: each UTF-16 unit is XORed
// with the key (repeating every 16 units) and the result is Base64, one byte a unit.
// A text with a scrambled unit above one byte (such as "Ł") cannot take that form; it
// is kept instead as the wide marker followed by Base64 of its UTF-8 bytes, each XORed
// with the key. The marker is outside the Base64 alphabet, so the two forms never mix
// and every text that fits the first form keeps exactly the stored text it always had.
import { settings } from "@/settings";

/** Leads the wide form; never the first character of standard Base64. */
export const wideFormMarker = "~";

export class UnstorableTextError extends Error {
  constructor() {
    super("the text holds a lone surrogate, which UTF-8 cannot carry");
    this.name = "UnstorableTextError";
  }
}

function xorWithKey(text: string, key: string): string {
  let out = "";
  for (let i = 0; i < text.length; i++) {
    out += String.fromCharCode(text.charCodeAt(i) ^ key.charCodeAt(i % key.length));
  }
  return out;
}

function xorBytesWithKey(bytes: Uint8Array, key: string): Uint8Array {
  // The key's units all fit a byte (settings checks this), so each result does too.
  return bytes.map((byte, i) => byte ^ key.charCodeAt(i % key.length));
}

const bytesAsText = (bytes: Uint8Array): string => Array.from(bytes, (byte) => String.fromCharCode(byte)).join("");
const textAsBytes = (text: string): Uint8Array => Uint8Array.from(text, (unit) => unit.charCodeAt(0));

function fitsBytes(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    if (text.charCodeAt(i) > 0xff) return false;
  }
  return true;
}

/** Throws UnstorableTextError rather than store a text it could not give back. */
export function scrambleText(text: string, key: string = settings.scrambleKey): string {
  const scrambled = xorWithKey(text, key);
  if (fitsBytes(scrambled)) return btoa(scrambled);
  const utf8 = new TextEncoder().encode(text);
  if (new TextDecoder().decode(utf8) !== text) throw new UnstorableTextError();
  return wideFormMarker + btoa(bytesAsText(xorBytesWithKey(utf8, key)));
}

/** Throws on a stored text that is neither form (bad Base64, or bad UTF-8 in the wide form). */
export function unscrambleText(stored: string, key: string = settings.scrambleKey): string {
  if (!stored.startsWith(wideFormMarker)) return xorWithKey(atob(stored), key);
  const bytes = xorBytesWithKey(textAsBytes(atob(stored.slice(wideFormMarker.length))), key);
  return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
}
