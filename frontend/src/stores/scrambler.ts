// Light scrambling of the values kept in local storage: each UTF-16 unit is XORed
// with the key (repeating every 16 units) and the result is Base64, one byte a unit.
import { settings } from "@/settings";

export class UnstorableTextError extends Error {
  constructor() {
    super("the text holds characters that the storage form cannot carry");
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

/** Refuses (throws UnstorableTextError) a text whose scrambled units do not fit a byte. */
export function scrambleText(text: string, key: string = settings.scrambleKey): string {
  const scrambled = xorWithKey(text, key);
  for (let i = 0; i < scrambled.length; i++) {
    if (scrambled.charCodeAt(i) > 0xff) throw new UnstorableTextError();
  }
  return btoa(scrambled);
}

/** Throws on a stored text that is not standard Base64. */
export function unscrambleText(stored: string, key: string = settings.scrambleKey): string {
  return xorWithKey(atob(stored), key);
}
