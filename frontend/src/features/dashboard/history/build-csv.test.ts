import { describe, expect, it } from "vitest";
import { buildCsv, buildCsvInSteps } from "./build-csv";
import { exportRow } from "./export-rows";

describe("buildCsv", () => {
  it.each([
    ["no rows give the empty file", [], ""],
    ["something that is not a list gives the empty file", { a: 1 }, ""],
    ["a number is bare, a text is quoted", [{ a: 1, b: "x" }], 'a,b\n1,"x"'],
    ["an inner quote is doubled", [{ a: 'say "hi"' }], 'a\n"say ""hi"""'],
    ["commas and line breaks stay inside the quotes", [{ a: "x,y\nz" }], 'a\n"x,y\nz"'],
    ["nested values are compact JSON, quoted", [{ attributes: { colour: "red" }, middlewares: [] }], 'attributes,middlewares\n"{""colour"":""red""}","[]"'],
    ["null and a missing key give empty cells", [{ a: 1, b: 2 }, { a: null }], "a,b\n1,2\n,"],
    ["zero, false and fractions are bare", [{ n: 0, f: false, t: true, x: 12.5 }], "n,f,t,x\n0,false,true,12.5"],
    ["keys the first row lacks are not written", [{ a: 1 }, { a: 2, extra: 3 }], "a\n1\n2"],
  ])("%s", (_, rows, csv) => {
    expect(buildCsv(rows)).toBe(csv);
  });

  it("keeps the columns of a row in the order they were placed, number-like keys included", () => {
    expect(buildCsv([new Map<string, unknown>([["name", "n"], ["10", 1], ["2", 2]])])).toBe('name,10,2\n"n",1,2');
  });
});

describe("export row", () => {
  const record = {
    device_unique_id: "860000000000001",
    name: "Truck 1",
    recvServerTime: "2026-03-04T05:06:00Z",
    properties: { attributes: "lost", imei: "from-tracker", speed: 40 },
    middlewares: ["geo"],
    attributes: { colour: "red" },
  };

  it("places receive time, IMEI and name first, then the properties, then middlewares and attributes", () => {
    expect(buildCsv([exportRow(record)])).toBe(
      [
        "recv_serveer_time,imei,name,attributes,speed,middlewares",
        '"2026-03-04T05:06:00Z","from-tracker","Truck 1","{""colour"":""red""}",40,"[""geo""]"',
      ].join("\n"),
    );
  });

  it("keeps a property whose key could reach the prototype as a plain column", () => {
    const row = exportRow({ ...record, properties: JSON.parse('{"__proto__": 5}') });
    expect([...row.keys()]).toContain("__proto__");
    expect(buildCsv([row]).split("\n")[1]).toContain(",5,");
  });
});

describe("buildCsvInSteps", () => {
  const rows = (count: number) => Array.from({ length: count }, (_, i) => ({ n: i, text: `row ${i}` }));

  it.each([0, 1, 2, 3, 7])("gives the same text as buildCsv for %i rows, two at a time", async (count) => {
    expect(await buildCsvInSteps(rows(count), 2)).toBe(buildCsv(rows(count)));
  });
});
