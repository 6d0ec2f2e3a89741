// How every form reads its uncontrolled inputs back when it is saved.
export interface AttributeRow {
  attr: string;
  /** null for an attribute that came without a value and is still left empty. */
  value: string | null;
}

export const attributeKeyField = "attributes";
export const attributeValueField = "attribute_value";
/** A hidden entry beside each value: "null" when the row's value came as null. */
export const attributeNullField = "attribute_null";
export const middlewareField = "middlewares";

function texts(data: FormData, name: string): string[] {
  return data.getAll(name).map((entry) => (typeof entry === "string" ? entry : entry.name));
}

/** One member per named input; a later input of the same name wins. */
export function formObject(form: HTMLFormElement): Record<string, string> {
  const fields = new Map<string, string>();
  for (const [name, entry] of new FormData(form)) fields.set(name, typeof entry === "string" ? entry : entry.name);
  return Object.fromEntries(fields);
}

/**
 * The editor's rows as typed: keys and values paired by position, empty ones kept. A value
 * that came as null and is still empty stays null, so saving does not turn it into text.
 */
export function attributeRows(data: FormData): AttributeRow[] {
  const keys = texts(data, attributeKeyField);
  const values = texts(data, attributeValueField);
  const nulls = texts(data, attributeNullField);
  return keys.map((attr, i) => {
    const value = values[i] ?? "";
    return { attr, value: value === "" && nulls[i] === "null" ? null : value };
  });
}

/** The attribute map a form sends: rows without a key dropped, a later key wins. */
export function attributeMap(data: FormData): Record<string, string | null> {
  // Folded through a Map so that a key such as "__proto__" stays a plain member.
  const map = new Map<string, string | null>();
  for (const { attr, value } of attributeRows(data)) {
    if (attr !== "") map.set(attr, value);
  }
  return Object.fromEntries(map);
}

/** The selected middlewares in order; a list of just "" means nothing is selected. */
export function middlewareList(data: FormData): string[] {
  return texts(data, middlewareField);
}

export function isEmptyMiddlewareList(list: readonly string[]): boolean {
  return list.length === 1 && list[0] === "";
}
