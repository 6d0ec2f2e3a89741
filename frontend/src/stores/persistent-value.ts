// A session value kept in memory and mirrored, scrambled, into local storage. Both
// windows share that storage; the persistent add-on follows the other window's writes.
import { onMount, type WritableAtom } from "nanostores";
import { persistentAtom } from "@nanostores/persistent";
import { scrambleText, unscrambleText } from "./scrambler";
import type { UserRecord } from "@/page-api/commands";

export interface Encoding<T> {
  encode: (value: T) => string;
  decode: (stored: string) => T;
}

/** A store whose value may also be "no value" (undefined), which removes its key. */
export type PersistentValue<T> = WritableAtom<T | undefined>;

export function persistentValue<T>(key: string, fallback: T, encoding: Encoding<T>): PersistentValue<T> {
  const store = persistentAtom<T | undefined>(key, fallback, {
    encode: (value) => (value === undefined || value === null ? undefined : encoding.encode(value)) as string,
    decode: (stored) => {
      if (stored === "") return fallback;
      try {
        return encoding.decode(stored);
      } catch {
        return fallback;
      }
    },
  });
  // The first reader writes what it read (or the default) back, so storage always
  // shows the state the page acts on.
  onMount(store, () => {
    try {
      store.set(store.get());
    } catch {
      // A restored value the storage form cannot carry stays in memory only.
    }
  });
  return store;
}

export const booleanEncoding: Encoding<boolean> = {
  encode: (value) => scrambleText(value ? "true" : "false"),
  decode: (stored) => unscrambleText(stored) === "true",
};

export const textEncoding: Encoding<string> = {
  encode: (value) => scrambleText(String(value)),
  decode: (stored) => unscrambleText(stored),
};

export const defaultUser: UserRecord = Object.freeze({
  name: "",
  email: "",
  phone: "",
  administrator: false,
  readonly: false,
});

export const userEncoding: Encoding<UserRecord> = {
  encode: (value) => scrambleText(JSON.stringify(value)),
  decode: (stored) => (JSON.parse(unscrambleText(stored)) as UserRecord | null) || defaultUser,
};
