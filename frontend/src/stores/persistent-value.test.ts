import { describe, expect, it } from "vitest";
import { booleanEncoding, defaultUser, persistentValue, textEncoding, userEncoding } from "./persistent-value";
import { scrambleText } from "./scrambler";

let serial = 0;
const freshKey = () => `test-key-${++serial}`;

/** A store created after its key already holds `stored` (or nothing). */
function restored<T>(encoding: Parameters<typeof persistentValue<T>>[2], fallback: T, stored?: string) {
  const key = freshKey();
  if (stored !== undefined) localStorage.setItem(key, stored);
  return { key, store: persistentValue(key, fallback, encoding) };
}

describe("session store encodings", () => {
  it.each([
    ["boolean: scrambled true", booleanEncoding, false, scrambleText("true"), true],
    ["boolean: scrambled false", booleanEncoding, false, scrambleText("false"), false],
    ["boolean: another case of the word", booleanEncoding, false, scrambleText("True"), false],
    ["boolean: malformed Base64", booleanEncoding, false, "%%%", false],
    ["boolean: the empty text", booleanEncoding, false, "", false],
    ["boolean: missing key", booleanEncoding, false, undefined, false],
    ["text: scrambled text", textEncoding, "", scrambleText("abc.def"), "abc.def"],
    ["text: malformed Base64", textEncoding, "", "not base64!", ""],
    ["user: the JSON text null", userEncoding, defaultUser, scrambleText("null"), defaultUser],
    ["user: JSON false", userEncoding, defaultUser, scrambleText("false"), defaultUser],
    ["user: not JSON", userEncoding, defaultUser, scrambleText("{name:"), defaultUser],
    [
      "user: a record",
      userEncoding,
      defaultUser,
      scrambleText('{"name":"Ann","email":"ann@example.com","administrator":true}'),
      { name: "Ann", email: "ann@example.com", administrator: true },
    ],
  ] as const)("%s", (_, encoding, fallback, stored, expected) => {
    const { store } = restored(encoding as never, fallback, stored);
    expect(store.get()).toEqual(expected);
  });

  it("writes the value it restored, or its default, once a reader subscribes", () => {
    const { key, store } = restored(booleanEncoding, false);
    expect(localStorage.getItem(key)).toBeNull();
    const stop = store.listen(() => {});
    expect(localStorage.getItem(key)).toBe(scrambleText("false"));
    stop();
  });

  it("stores the empty text as the empty text and false as a non-empty text", () => {
    const text = restored(textEncoding, "x");
    const flag = restored(booleanEncoding, true);
    text.store.set("");
    flag.store.set(false);
    expect(localStorage.getItem(text.key)).toBe("");
    expect(localStorage.getItem(flag.key)).not.toBe("");
    expect(flag.store.get()).toBe(false);
  });

  it("removes the key when set to no value", () => {
    const { key, store } = restored(booleanEncoding, false, scrambleText("true"));
    store.set(undefined);
    expect(localStorage.getItem(key)).toBeNull();
    expect(store.get()).toBeUndefined();
  });

  it("stores a user record beyond Latin-1 and restores it", () => {
    const { key, store } = restored(userEncoding, defaultUser);
    store.set({ ...defaultUser, name: "Łukasz" });
    expect(restored(userEncoding, defaultUser, localStorage.getItem(key) ?? "").store.get()?.name).toBe("Łukasz");
  });

  it("refuses a value it cannot store, keeping the old value in memory and in storage", () => {
    const before = scrambleText("Ann");
    const { key, store } = restored(textEncoding, "", before);
    expect(() => store.set("\ud800")).toThrow();
    expect(localStorage.getItem(key)).toBe(before);
    expect(store.get()).toBe("Ann");
  });

  it("follows what the other window writes while it has subscribers", () => {
    const { key, store } = restored(booleanEncoding, false, scrambleText("true"));
    const seen: (boolean | undefined)[] = [];
    const stop = store.listen((value) => seen.push(value));
    const otherWindowWrites = (newValue: string | null) => {
      if (newValue === null) localStorage.removeItem(key);
      else localStorage.setItem(key, newValue);
      window.dispatchEvent(new StorageEvent("storage", { key, newValue }));
    };
    otherWindowWrites(scrambleText("false"));
    otherWindowWrites(scrambleText("true"));
    otherWindowWrites(null);
    expect(seen).toEqual([false, true, false]);
    stop();
  });
});

