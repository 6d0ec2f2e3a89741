import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, within } from "@testing-library/react";
import { toast } from "sonner";
import { modal, openScreen, tableRows, useScreenTimers, wait } from "./devices.test-helper";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));

const now = new Date("2026-03-04T05:06:07.089Z");
const notSupported = "Failed to Load Imported File, File is not Supported";

beforeEach(() => {
  useScreenTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__VK_SHELL__;
});

function onPlatform(platform: string) {
  window.__VK_SHELL__ = { invoke: vi.fn(), listen: vi.fn(), os: { platform } };
}

const templateFile = (template: unknown) => JSON.stringify({ template });

/** Answers of an open dialog that picks `path`, whose text is `text`. */
const pickedFile = (
  text: string | (() => never),
  path = "/home/ann/Downloads/t.json",
): Record<string, (args: Record<string, unknown>) => unknown> => ({
  "plugin:dialog|open": () => path,
  "plugin:fs|read_text_file": (args: Record<string, unknown>) => {
    if (args.path !== path) throw `forbidden path: ${String(args.path)}`;
    return typeof text === "string" ? text : text();
  },
});

type Modal = ReturnType<typeof modal>;
const keys = (form: Modal) => form.getAllByPlaceholderText("Attribute").map((input) => (input as HTMLInputElement).value);
const values = (form: Modal) => form.getAllByPlaceholderText("Attribute Value").map((input) => (input as HTMLInputElement).value);

async function click(form: Modal, name: string) {
  fireEvent.click(form.getByRole("button", { name }));
  await wait(0);
}

async function openAddModal(answers: Parameters<typeof openScreen>[0]) {
  const native = await openScreen({ create_device: () => ({ id: 1 }), ...answers });
  fireEvent.click(screen.getByRole("button", { name: "Tambah" }));
  await wait(0);
  const add = modal("Add Device");
  fireEvent.change(add.getByLabelText("Nama"), { target: { value: "Truck 9" } });
  fireEvent.change(add.getByPlaceholderText("Attribute"), { target: { value: "typed" } });
  return { native, add };
}

describe("importing a template into a new device", () => {
  it("picks one JSON file and shows its middlewares and attributes, leaving the typed name", async () => {
    const file = templateFile({ middlewares: ["beta", "alpha"], attributes: { speed: "80", colour: "red" } });
    const { native, add } = await openAddModal(pickedFile(file));
    await click(add, "Import Template");
    expect(native.callsOf("plugin:dialog|open")).toEqual([
      { options: { multiple: false, filters: [{ name: "JSON", extensions: ["json", "JSON"] }] } },
    ]);
    expect(native.callsOf("plugin:fs|read_text_file")).toEqual([{ path: "/home/ann/Downloads/t.json" }]);
    expect(toast.success).toHaveBeenCalledWith("Success Loaded Template", { duration: 2000 });
    expect(keys(add)).toEqual(["speed", "colour"]);
    expect(values(add)).toEqual(["80", "red"]);
    expect(add.data().getAll("middlewares")).toEqual(["beta", "alpha"]);
    expect(add.getByLabelText("Nama")).toHaveValue("Truck 9");

    fireEvent.change(add.getByLabelText("Unique ID"), { target: { value: "U-9" } });
    await click(add, "Register new Device");
    expect(native.callsOf("create_device")[0]).toMatchObject({
      data: { name: "Truck 9", middlewares: ["beta", "alpha"], attributes: { speed: "80", colour: "red" } },
    });
  });

  it("keeps the imported template when the modal is closed and opened again", async () => {
    const { add } = await openAddModal(pickedFile(templateFile({ attributes: { speed: "80" } })));
    await click(add, "Import Template");
    await click(add, "Cancel");
    expect(screen.queryByRole("dialog", { name: "Add Device" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Tambah" }));
    await wait(0);
    expect(keys(modal("Add Device"))).toEqual(["speed"]);
  });

  it.each([
    ["a cancelled dialog", { "plugin:dialog|open": () => null }],
    ["a file the shell refuses", pickedFile(() => { throw "forbidden path: /etc/t.json"; })],
    ["a file that is not JSON", pickedFile('{"template": {"middlewares": [')],
    ["a file without a template", pickedFile('{"middlewares": ["alpha"], "attributes": {"a": "1"}}')],
    ["middlewares that are not texts", pickedFile(templateFile({ middlewares: [1, 2], attributes: { a: "1" } }))],
    ["attributes that are a list", pickedFile(templateFile({ middlewares: ["alpha"], attributes: ["a", "1"] }))],
  ])("reports %s as not supported and changes nothing", async (_, answers) => {
    const { native, add } = await openAddModal(answers);
    await click(add, "Import Template");
    expect(toast.error).toHaveBeenCalledWith(notSupported, { duration: 5000 });
    expect(toast.success).not.toHaveBeenCalled();
    expect(console.error).toHaveBeenCalled();
    expect(keys(add)).toEqual(["typed"]);
    expect(add.data().getAll("middlewares")).toEqual([""]);

    fireEvent.change(add.getByLabelText("Unique ID"), { target: { value: "U-9" } });
    await click(add, "Register new Device");
    expect(native.callsOf("create_device")[0]).toMatchObject({ data: { middlewares: [], attributes: { typed: "" } } });
  });
});

const storedDevice = {
  uniqueId: "D2",
  name: "Truck 2",
  status: "online",
  disabled: false,
  lastUpdate: "2020-01-01T00:00:00Z",
  phone: "0811",
  model: "T1",
  contact: "Ann",
  category: "truck",
  attributes: { speed: "80" },
  middlewares: ["alpha"],
};

async function openEditModal(answers: Parameters<typeof openScreen>[0]) {
  const native = await openScreen({ get_single_device: () => [storedDevice], ...answers });
  const row = tableRows().find((candidate) => within(candidate).queryByText("D2"))!;
  fireEvent.click(within(row).getByRole("button", { name: "Edit" }));
  await wait(0);
  return { native, edit: modal("Edit Device") };
}

const written = (native: { callsOf: (command: string) => unknown[] }) =>
  (native.callsOf("plugin:fs|write_text_file") as { path: string; contents: string }[]).map(({ path, contents }) => ({
    path,
    file: JSON.parse(contents),
  }));

const failedSaves: [string, Record<string, () => unknown>, number][] = [
  ["a cancelled dialog", { "plugin:dialog|save": () => null, "plugin:fs|write_text_file": () => null }, 0],
  [
    "a refused write",
    { "plugin:dialog|save": () => "/etc/x.json", "plugin:fs|write_text_file": (): unknown => Promise.reject("forbidden path: /etc/template-D2.json") },
    1,
  ],
];

describe("templates of a stored device", () => {
  it("saves the device's template into the folder chosen on Windows, under a name of its own", async () => {
    onPlatform("windows");
    const { native, edit } = await openEditModal({
      "plugin:dialog|save": () => "C:\\Users\\ann\\Downloads\\x.json",
      "plugin:fs|write_text_file": () => null,
    });
    vi.setSystemTime(now);
    await click(edit, "Export Template");
    expect(native.callsOf("plugin:dialog|save")).toEqual([
      { options: { filters: [{ name: "fileName", extensions: ["JSON", "json"] }] } },
    ]);
    const target = `C:\\Users\\ann\\Downloads\\template-D2-${now.getTime()}.json`;
    expect(native.callsOf("plugin:fs|write_text_file")).toEqual([
      { path: target, contents: '{\n  "template": {\n    "middlewares": [\n      "alpha"\n    ],\n    "attributes": {\n      "speed": "80"\n    }\n  }\n}' },
    ]);
    expect(toast.success).toHaveBeenCalledWith(`Success to save File: ${target}`, { duration: 5000 });
  });

  it("starts the save dialog in the download folder when the shell names it", async () => {
    onPlatform("linux");
    const { native, edit } = await openEditModal({
      "plugin:path|resolve_directory": () => "/home/ann/Downloads",
      "plugin:dialog|save": () => "/home/ann/Desktop/mine.json",
      "plugin:fs|write_text_file": () => null,
    });
    await click(edit, "Export Template");
    expect(native.callsOf("plugin:dialog|save")[0]).toMatchObject({ options: { defaultPath: "/home/ann/Downloads" } });
    expect(written(native)[0]?.path).toMatch(/^\/home\/ann\/Desktop\/template-D2-\d+\.json$/);
  });

  it("writes once for a double-click on 'Export Template', busy until the file is written", async () => {
    onPlatform("linux");
    let finish: () => void = () => {};
    const { native, edit } = await openEditModal({
      "plugin:dialog|save": () => "/home/ann/Desktop/mine.json",
      "plugin:fs|write_text_file": () => new Promise<null>((resolve) => (finish = () => resolve(null))),
    });
    const button = edit.getByRole("button", { name: /Export Template/ });
    fireEvent.click(button);
    fireEvent.click(button);
    await wait(0);
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute("aria-busy", "true");
    finish();
    await wait(0);
    expect(button).toBeEnabled();
    expect(native.callsOf("plugin:dialog|save")).toHaveLength(1);
    expect(native.callsOf("plugin:fs|write_text_file")).toHaveLength(1);
  });

  it.each(failedSaves)("reports %s as a failed save", async (_, answers, writes) => {
    const { native, edit } = await openEditModal(answers);
    await click(edit, "Export Template");
    expect(toast.error).toHaveBeenCalledWith("Failed to save file", { duration: 5000 });
    expect(toast.success).not.toHaveBeenCalled();
    expect(native.callsOf("plugin:fs|write_text_file")).toHaveLength(writes);
  });

  it("an import with no middlewares keeps the selection; the record then carries the template", async () => {
    const { native, edit } = await openEditModal({
      ...pickedFile(templateFile({ middlewares: [], attributes: { a: "1", b: "2" } })),
      "plugin:dialog|save": () => "/home/ann/Downloads/x.json",
      "plugin:fs|write_text_file": () => null,
      update_device: () => ({ ok: true }),
    });
    fireEvent.change(edit.getByLabelText("Status"), { target: { value: "parked" } });
    await click(edit, "Import Template");
    expect(edit.data().getAll("middlewares")).toEqual(["alpha"]);
    expect(keys(edit)).toEqual(["a", "b"]);
    expect(edit.getByLabelText("Status")).toHaveValue("parked");

    await click(edit, "Export Template");
    expect(written(native)[0]?.file).toEqual({ template: { middlewares: [], attributes: { a: "1", b: "2" } } });

    await click(edit, "Save Device");
    expect(native.callsOf("update_device")[0]).toMatchObject({
      uniqueId: "D2",
      data: { status: "parked", middlewares: ["alpha"], attributes: { a: "1", b: "2" }, model: "T1" },
    });
  });

  it("a failed save still changes the record that a later export writes", async () => {
    const { native, edit } = await openEditModal({
      "plugin:dialog|save": () => "/home/ann/Downloads/x.json",
      "plugin:fs|write_text_file": () => null,
      update_device: () => Promise.reject("502 Bad Gateway"),
    });
    fireEvent.change(edit.getAllByPlaceholderText("Attribute Value")[0]!, { target: { value: "120" } });
    await click(edit, "Save Device");
    expect(toast.error).toHaveBeenCalledWith("Failed to Update Device", { duration: 5000 });
    expect(values(edit)).toEqual(["120"]);
    await click(edit, "Export Template");
    expect(written(native)[0]?.file).toEqual({ template: { middlewares: ["alpha"], attributes: { speed: "120" } } });
  });

  it("a malformed template leaves the stored device's form and record as they were", async () => {
    const { native, edit } = await openEditModal({
      ...pickedFile(templateFile({ middlewares: "alpha" })),
      "plugin:dialog|save": () => "/home/ann/Downloads/x.json",
      "plugin:fs|write_text_file": () => null,
    });
    await click(edit, "Import Template");
    expect(toast.error).toHaveBeenCalledWith(notSupported, { duration: 5000 });
    expect(keys(edit)).toEqual(["speed"]);
    await click(edit, "Export Template");
    expect(written(native)[0]?.file).toEqual({ template: { middlewares: ["alpha"], attributes: { speed: "80" } } });
  });
});
