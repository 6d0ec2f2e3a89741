// The CSV text of a list of flat rows: the first row's keys make the header, texts are
// quoted with inner quotes doubled, numbers and booleans are bare, nested values are JSON.

/** A row keeps its columns in insertion order; a Map also keeps keys that look like numbers in place. */
export type CsvRow = ReadonlyMap<string, unknown> | { readonly [key: string]: unknown };

function keysOf(row: unknown): string[] {
  if (row instanceof Map) return [...row.keys()].map(String);
  return typeof row === "object" && row !== null ? Object.keys(row) : [];
}

function valueOf(row: unknown, key: string): unknown {
  if (row instanceof Map) return row.get(key);
  if (typeof row !== "object" || row === null || !Object.hasOwn(row, key)) return undefined;
  return (row as Record<string, unknown>)[key];
}

function quoted(text: string): string {
  return `"${text.replaceAll('"', '""')}"`;
}

export function csvCell(value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "string") return quoted(value);
  if (typeof value === "object") return quoted(JSON.stringify(value));
  if (typeof value === "number" || typeof value === "boolean") return JSON.stringify(value);
  return quoted(String(value));
}

const csvLine = (header: string[], row: unknown) => header.map((key) => csvCell(valueOf(row, key))).join(",");

export function buildCsv(rows: unknown): string {
  if (!Array.isArray(rows) || rows.length === 0) return "";
  const header = keysOf(rows[0]);
  const lines = [header.join(",")];
  for (const row of rows) lines.push(csvLine(header, row));
  return lines.join("\n");
}

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * The same text as `buildCsv`, built `step` rows at a time with a pause for the page's
 * other work in between, so that a long export does not freeze the window.
 */
export async function buildCsvInSteps(rows: readonly unknown[], step = 2000): Promise<string> {
  if (rows.length === 0) return "";
  const header = keysOf(rows[0]);
  const parts = [header.join(",")];
  for (let first = 0; first < rows.length; first += step) {
    if (first > 0) await nextTask();
    parts.push(rows.slice(first, first + step).map((row) => csvLine(header, row)).join("\n"));
  }
  return parts.join("\n");
}
