// Paging and free-text search of a list that the page holds in full.
export const pageSize = 10;

export function pageCount(length: number): number {
  return Math.ceil(length / pageSize);
}

/** The rows of page p (from 1), possibly none when the list has shrunk below it. */
export function pageSlice<R>(list: readonly R[], page: number): R[] {
  return list.slice((page - 1) * pageSize, page * pageSize);
}

/**
 * The records whose compact JSON text, lower-cased, holds a match of the lower-cased
 * search text read as a regular expression, not at the very first character (which
 * is always the record's opening brace). The empty text matches every record; a text
 * that is no valid expression gives null, and the caller keeps what it shows.
 */
export function searchMatches<R>(records: readonly R[], text: string): R[] | null {
  if (text === "") return [...records];
  let pattern: RegExp;
  try {
    pattern = new RegExp(text.toLowerCase());
  } catch {
    return null;
  }
  return records.filter((record) => {
    const match = pattern.exec(JSON.stringify(record).toLowerCase());
    return match !== null && match.index > 0;
  });
}
