import { describe, expect, it } from "vitest";
import { exportFileName, exportTarget, parseTemplate, templateText } from "./device-template";
import { readDevicePage } from "./device-list";

describe("reading a template file", () => {
  it("takes the template's two members and ignores everything else", () => {
    const text = JSON.stringify({
      version: 3,
      template: { attributes: { speed: "80", colour: "red" }, middlewares: ["alpha", "beta"], note: "x" },
    });
    expect(parseTemplate(text)).toEqual({
      ok: true,
      template: { middlewares: ["alpha", "beta"], attributes: { speed: "80", colour: "red" } },
    });
  });

  it("accepts a template without middlewares or attributes", () => {
    expect(parseTemplate('{"template":{}}')).toEqual({ ok: true, template: {} });
  });

  it.each([
    ["text that is not JSON", "{template:", /not JSON/],
    ["an empty file", "", /not JSON/],
    ["a list", '[{"template":{}}]', /no "template"/],
    ["no template member", '{"middlewares":[],"attributes":{}}', /no "template"/],
    ["a template that is null", '{"template":null}', /not an object/],
    ["a template that is a list", '{"template":[]}', /not an object/],
    ["middlewares that are a text", '{"template":{"middlewares":"alpha"}}', /"middlewares" is not a list of texts/],
    ["middlewares holding a number", '{"template":{"middlewares":["alpha",2]}}', /"middlewares" is not a list of texts/],
    ["attributes that are a list", '{"template":{"attributes":[["a","1"]]}}', /"attributes" is not an object/],
    ["attributes that are null", '{"template":{"attributes":null}}', /"attributes" is not an object/],
  ])("refuses %s with a reason", (_, text, reason) => {
    const reading = parseTemplate(text);
    expect(reading.ok).toBe(false);
    if (!reading.ok) expect(reading.error).toMatch(reason);
  });
});

describe("writing a template file", () => {
  it("writes middlewares then attributes, two blanks per level, no line break at the end", () => {
    const record = { uniqueId: "U1", attributes: { b: "2", a: "1" }, name: "Truck", middlewares: ["m1"] };
    expect(templateText(record)).toBe(
      '{\n  "template": {\n    "middlewares": [\n      "m1"\n    ],\n    "attributes": {\n      "b": "2",\n      "a": "1"\n    }\n  }\n}',
    );
  });

  it("leaves out what the record lacks, and reads back as what it wrote", () => {
    const text = templateText({ uniqueId: "U1", attributes: { a: "1" } });
    expect(JSON.parse(text)).toEqual({ template: { attributes: { a: "1" } } });
    expect(parseTemplate(text)).toEqual({ ok: true, template: { attributes: { a: "1" } } });
  });

  it.each([
    ["windows", "C:\\Users\\ann\\Downloads\\x.json", "C:\\Users\\ann\\Downloads\\template-U1-5.json"],
    ["linux", "/home/ann/Downloads/x.json", "/home/ann/Downloads/template-U1-5.json"],
    ["macos", "/Users/ann/x", "/Users/ann/template-U1-5.json"],
    ["linux", "/home/ann/a\\b.json", "/home/ann/template-U1-5.json"],
  ])("on %s, %s becomes %s", (platform, chosen, target) => {
    expect(exportTarget(chosen, exportFileName("U1", new Date(5)), platform)).toBe(target);
  });

  it("keeps the unique ID from reaching into another folder", () => {
    expect(exportFileName("../a/b\\c:d", new Date(1700000000123))).toBe("template-.._a_b_c_d-1700000000123.json");
  });
});

describe("reading the paged device list", () => {
  it.each([
    [25, 3],
    [10, 1],
    [11, 2],
    [0, 0],
    ["25", 0],
    [null, 0],
    [-4, 0],
  ])("a count of %j gives %i pages", (count, pages) => {
    expect(readDevicePage({ count: { count }, data: [] }).totalPages).toBe(pages);
  });

  it("keeps the device objects of the page and drops anything else", () => {
    const reply = { count: { count: 2 }, data: [{ uniqueId: "A" }, null, "B", { uniqueId: "C" }] };
    expect(readDevicePage(reply).rows).toEqual([{ uniqueId: "A" }, { uniqueId: "C" }]);
    expect(readDevicePage(null)).toEqual({ rows: [], totalPages: 0 });
  });
});
