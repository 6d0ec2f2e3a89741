import { describe, expect, it } from "vitest";
import { pageCount, pageSlice, searchMatches } from "./list-state";

const groups = [
  { id: 1, name: "Trucks North", attributes: { region: "north" } },
  { id: 2, name: "Vans", attributes: {} },
  { id: 3, name: "trucks south", attributes: { note: "a.b" } },
];
const ids = (records: typeof groups | null) => records && records.map((record) => record.id);

describe("search over the loaded records", () => {
  it.each([
    ["the empty text matches every record", "", [1, 2, 3]],
    ["a key that every record has matches every record", "name", [1, 2, 3]],
    ["letter case makes no difference on either side", "TRUCKS", [1, 3]],
    ["the text is a regular expression", "north|vans", [1, 2]],
    ["a single dot matches nothing: its leftmost match is the opening brace", ".", []],
    ["a match at the first character does not count", "^\\{", []],
    ["an escaped dot is a plain dot", "a\\.b", [3]],
    ["attribute values are searched too", "south", [3]],
  ])("%s", (_, text, expected) => {
    expect(ids(searchMatches(groups, text))).toEqual(expected);
  });

  it("gives null for a text that is no valid expression", () => {
    expect(searchMatches(groups, "(unclosed")).toBeNull();
  });
});

describe("paging", () => {
  it.each([
    [0, 0],
    [10, 1],
    [11, 2],
    [25, 3],
  ])("%i records give %i pages", (length, pages) => {
    expect(pageCount(length)).toBe(pages);
  });

  it("slices ten rows per page, and none beyond the end", () => {
    const list = Array.from({ length: 25 }, (_, i) => i + 1);
    expect(pageSlice(list, 1)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(pageSlice(list, 3)).toEqual([21, 22, 23, 24, 25]);
    expect(pageSlice(list, 4)).toEqual([]);
  });
});
