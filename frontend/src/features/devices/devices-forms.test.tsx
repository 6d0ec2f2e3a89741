import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, within } from "@testing-library/react";
import { toast } from "sonner";
import { reloadPage } from "@/shared/full-load";
import { fakeBackend } from "@/test/fake-shell";
import { modal, openScreen, tableRows, useScreenTimers, wait } from "./devices.test-helper";
import { loadFailedText } from "./EditDeviceModal";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));

const now = new Date("2026-03-04T05:06:07.089Z");

beforeEach(() => {
  useScreenTimers();
  vi.mocked(reloadPage).mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
});

afterEach(() => {
  vi.useRealTimers();
});

/** Saves the form as at `now`. */
function save(within: { getByRole: typeof screen.getByRole }, name: string) {
  vi.setSystemTime(now);
  fireEvent.click(within.getByRole("button", { name }));
}

const rowButton = (uniqueId: string, name: "Edit" | "Delete") => {
  const row = tableRows().find((candidate) => within(candidate).queryByText(uniqueId))!;
  return within(row).getByRole("button", { name });
};

describe("deleting a device", () => {
  it("sends nothing when the question is declined", async () => {
    const native = await openScreen({ "plugin:dialog|confirm": () => false, delete_device: () => null });
    fireEvent.click(rowButton("D2", "Delete"));
    await wait(0);
    expect(native.callsOf("plugin:dialog|confirm")).toEqual([{ message: "Are you sure to delete this Device?" }]);
    expect(native.callsOf("delete_device")).toEqual([]);
  });

  it("deletes the row's device, reloads the page shown and says so", async () => {
    const native = await openScreen({ "plugin:dialog|confirm": () => true, delete_device: () => ({ ok: true }) });
    const loads = native.callsOf("get_list_device_v2").length;
    fireEvent.click(rowButton("D2", "Delete"));
    await wait(0);
    expect(native.callsOf("delete_device")).toEqual([{ id: "D2" }]);
    expect(native.callsOf("get_list_device_v2").slice(loads)).toEqual([{ page: 1, limit: 10 }]);
    expect(toast.success).toHaveBeenCalledWith("Success Delete Device", { duration: 5000 });
  });

  it("reports a refused deletion and does not reload", async () => {
    const native = await openScreen({ "plugin:dialog|confirm": () => true, delete_device: () => Promise.reject("404 Not Found") });
    const loads = native.callsOf("get_list_device_v2").length;
    fireEvent.click(rowButton("D2", "Delete"));
    await wait(0);
    expect(toast.error).toHaveBeenCalledWith("Faled to Delete Device", { duration: 5000 });
    expect(native.callsOf("get_list_device_v2")).toHaveLength(loads);
  });
});

async function openAddModal(answers: Parameters<typeof openScreen>[0]) {
  const native = await openScreen(answers);
  fireEvent.click(screen.getByRole("button", { name: "Tambah" }));
  await wait(0);
  const add = modal("Add Device");
  fireEvent.change(add.getByLabelText("Nama"), { target: { value: "Truck 9" } });
  fireEvent.change(add.getByLabelText("Unique ID"), { target: { value: "U-9" } });
  return { native, add };
}

const registration = {
  name: "Truck 9",
  uniqueId: "U-9",
  status: "",
  disabled: false,
  lastUpdate: "2026-03-04T05:06:07.089Z",
  phone: "",
  model: "",
  contact: "",
  category: "",
  registrationDate: "2026-03-04T05:06:07.089Z",
  attributes: {},
  middlewares: [],
};

describe("registering a device", () => {
  it("sends the typed record with no middleware as an empty list, then reloads the whole page 3,000 ms later", async () => {
    const { native, add } = await openAddModal({ create_device: () => ({ id: 9 }) });
    save(add, "Register new Device");
    await wait(0);
    expect(native.callsOf("create_device")).toEqual([{ data: registration }]);
    expect(toast.success).toHaveBeenCalledWith("Success create new Device", { duration: 5000 });
    await wait(2999);
    expect(reloadPage).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog", { name: "Add Device" })).toBeInTheDocument();
    await wait(1);
    expect(reloadPage).toHaveBeenCalledTimes(1);
  });

  it("sends typed phone and attributes, rows without a key dropped", async () => {
    const { native, add } = await openAddModal({ create_device: () => ({ id: 9 }) });
    fireEvent.change(add.getByLabelText("Phone"), { target: { value: "0812" } });
    fireEvent.click(add.getByRole("button", { name: "Add Attribute" }));
    const keys = add.getAllByPlaceholderText("Attribute");
    const values = add.getAllByPlaceholderText("Attribute Value");
    fireEvent.change(keys[1]!, { target: { value: "speed" } });
    fireEvent.change(values[1]!, { target: { value: "80" } });
    fireEvent.change(values[0]!, { target: { value: "no key" } });
    save(add, "Register new Device");
    await wait(0);
    expect(native.callsOf("create_device")).toEqual([{ data: { ...registration, phone: "0812", attributes: { speed: "80" } } }]);
  });

  it("keeps the modal open with what was typed when the backend refuses", async () => {
    const { add } = await openAddModal({ create_device: () => Promise.reject("409 Conflict") });
    save(add, "Register new Device");
    await wait(5000);
    expect(toast.error).toHaveBeenCalledWith("Failed to create Device", { duration: 5000 });
    expect(reloadPage).not.toHaveBeenCalled();
    expect(modal("Add Device").getByLabelText("Nama")).toHaveValue("Truck 9");
  });
});

const storedDevice = {
  uniqueId: "D2",
  name: "Truck 2",
  status: "online",
  disabled: true,
  lastUpdate: "2020-01-01T00:00:00Z",
  registrationDate: "2019-05-05T00:00:00Z",
  phone: "0811",
  model: "T1",
  contact: "Ann",
  category: "truck",
  attributes: { speed: "80" },
  middlewares: ["alpha"],
  latestData: { lat: 1.5 },
  group_id: [3],
};

async function openEditModal(answers: Parameters<typeof openScreen>[0]) {
  const native = await openScreen({ get_single_device: () => [storedDevice], ...answers });
  fireEvent.click(rowButton("D2", "Edit"));
  await wait(0);
  return { native, edit: modal("Edit Device") };
}

describe("editing a device", () => {
  it("shows the stored device, and sends it back whole with the edits, still disabled, registered when it was, updated now", async () => {
    const { native, edit } = await openEditModal({ update_device: () => ({ ok: true }) });
    expect(native.callsOf("get_single_device")).toEqual([{ id: "D2" }]);
    expect(edit.getByLabelText("Nama")).toHaveValue("Truck 2");
    expect(edit.getByLabelText("Unique ID")).toBeDisabled();
    expect(edit.getByLabelText("Status")).toHaveValue("online");
    expect(edit.getByLabelText("Phone")).toHaveValue("0811");
    expect(edit.data().getAll("middlewares")).toEqual(["alpha"]);
    expect(edit.getAllByPlaceholderText("Attribute").map((input) => (input as HTMLInputElement).value)).toEqual(["speed"]);

    fireEvent.change(edit.getByLabelText("Nama"), { target: { value: "Truck Two" } });
    fireEvent.change(edit.getByLabelText("Status"), { target: { value: "" } });
    const loads = native.callsOf("get_list_device_v2").length;
    save(edit, "Save Device");
    await wait(0);
    expect(native.callsOf("update_device")).toEqual([
      {
        uniqueId: "D2",
        data: {
          ...storedDevice,
          name: "Truck Two",
          status: "",
          lastUpdate: "2026-03-04T05:06:07.089Z",
        },
      },
    ]);
    expect(toast.success).toHaveBeenCalledWith("Success Update Device", { duration: 5000 });
    expect(screen.queryByRole("dialog", { name: "Edit Device" })).toBeNull();
    expect(native.callsOf("get_list_device_v2").slice(loads)).toEqual([{ page: 1, limit: 10 }]);
  });

  it("sends the empty list once every middleware is removed, and stays open when refused", async () => {
    const { native, edit } = await openEditModal({
      update_device: () => Promise.reject("invalid args `data` for command `update_device`: …"),
    });
    fireEvent.click(edit.getByRole("button", { name: "Remove alpha" }));
    save(edit, "Save Device");
    await wait(0);
    expect(native.callsOf("update_device")[0]).toMatchObject({ data: { middlewares: [] } });
    expect(toast.error).toHaveBeenCalledWith("Failed to Update Device", { duration: 5000 });
    expect(screen.getByRole("dialog", { name: "Edit Device" })).toBeInTheDocument();
  });

  it("ends the selection when closed, shows the cached device at once when opened again, then the refreshed one", async () => {
    let answer = storedDevice;
    const { native } = await openEditModal({ get_single_device: () => [answer], update_device: () => null });
    fireEvent.click(modal("Edit Device").getByRole("button", { name: "Cancel" }));
    await wait(0);
    expect(screen.queryByRole("dialog", { name: "Edit Device" })).toBeNull();

    answer = { ...storedDevice, name: "Renamed elsewhere", latestData: { lat: 2.5 } };
    await wait(2000); // past the cache's deduplication window
    fireEvent.click(rowButton("D2", "Edit"));
    expect(modal("Edit Device").getByLabelText("Nama")).toHaveValue("Truck 2");
    await wait(10); // the cache refreshes a shown entry a moment after mounting
    expect(native.callsOf("get_single_device")).toHaveLength(2);
    // Nothing was typed yet: the refreshed record replaces the stale copy, which an untouched
    // save would otherwise write back over the rename.
    expect(modal("Edit Device").getByLabelText("Nama")).toHaveValue("Renamed elsewhere");
    save(modal("Edit Device"), "Save Device");
    await wait(0);
    expect(native.callsOf("update_device")[0]).toMatchObject({ data: { name: "Renamed elsewhere", latestData: { lat: 2.5 } } });
  });

  it("keeps what was typed when a device opened before is refreshed after the typing began", async () => {
    let answer: () => unknown = () => [storedDevice];
    const { native } = await openEditModal({ get_single_device: () => answer(), update_device: () => null });
    fireEvent.click(modal("Edit Device").getByRole("button", { name: "Cancel" }));
    await wait(0);

    let refresh: (reply: unknown) => void = () => {};
    answer = () => new Promise((resolve) => (refresh = resolve));
    fireEvent.click(rowButton("D2", "Edit"));
    await wait(10); // the cache refreshes a shown entry a moment after mounting
    expect(native.callsOf("get_single_device")).toHaveLength(2);
    const edit = modal("Edit Device");
    fireEvent.change(edit.getByLabelText("Nama"), { target: { value: "Typed name" } });
    fireEvent.change(edit.getByLabelText("Phone"), { target: { value: "0999" } });
    refresh([{ ...storedDevice, latestData: { lat: 3.5 } }]); // the device reported meanwhile
    await wait(0);
    expect(edit.getByLabelText("Nama")).toHaveValue("Typed name");
    expect(edit.getByLabelText("Phone")).toHaveValue("0999");

    save(edit, "Save Device");
    await wait(0);
    expect(native.callsOf("update_device")[0]).toMatchObject({
      data: { name: "Typed name", phone: "0999", status: "online", latestData: { lat: 3.5 } },
    });
  });

  it("shows that it is loading, with nothing to type into and 'Save Device' disabled, until the record is there", async () => {
    let answer: (reply: unknown) => void = () => {};
    const { native, edit } = await openEditModal({
      get_single_device: () => new Promise((resolve) => (answer = resolve)),
      update_device: () => null,
    });
    expect(edit.getByRole("status")).toHaveTextContent("Loading...");
    expect(edit.queryByLabelText("Nama")).toBeNull();
    expect(edit.getByRole("button", { name: "Save Device" })).toBeDisabled();
    fireEvent.click(edit.getByRole("button", { name: "Save Device" }));
    await wait(10_000);
    expect(native.callsOf("update_device")).toEqual([]);

    answer([storedDevice]);
    await wait(0);
    expect(edit.getByLabelText("Nama")).toHaveValue("Truck 2");
    expect(edit.queryByRole("status")).toBeNull();
    expect(edit.getByRole("button", { name: "Save Device" })).toBeEnabled();
  });

  it.each([
    ["refused", () => Promise.reject("Failed to send request: connection refused")],
    ["not found", () => []],
  ])("says so when the device cannot be loaded (%s), and offers no save", async (_, answer) => {
    const { native, edit } = await openEditModal({ get_single_device: answer, "plugin:dialog|confirm": () => false, update_device: () => null });
    await wait(0);
    expect(edit.getByRole("alert")).toHaveTextContent(loadFailedText);
    expect(edit.queryByRole("status")).toBeNull();
    expect(edit.queryByLabelText("Nama")).toBeNull();
    expect(edit.getByRole("button", { name: "Save Device" })).toBeDisabled();
    expect(native.callsOf("update_device")).toEqual([]);
  });

  it("starts a second edit from what the first saved, and both saves reach the backend", async () => {
    const backend = fakeBackend({ devices: [{ ...storedDevice, uniqueId: "D1", name: "Truck 1" }, storedDevice] });
    const { edit } = await openEditModal(backend.answers);
    fireEvent.change(edit.getByLabelText("Nama"), { target: { value: "Truck Two" } });
    save(edit, "Save Device");
    await wait(0);
    expect(screen.queryByRole("dialog", { name: "Edit Device" })).toBeNull();

    fireEvent.click(rowButton("D2", "Edit"));
    await wait(0);
    const again = modal("Edit Device");
    expect(again.getByLabelText("Nama")).toHaveValue("Truck Two");
    fireEvent.change(again.getByLabelText("Status"), { target: { value: "parked" } });
    save(again, "Save Device");
    await wait(0);
    expect(backend.devices().find((device) => device.uniqueId === "D2")).toMatchObject({ name: "Truck Two", status: "parked", phone: "0811" });
  });
});

describe("one save at a time", () => {
  it.each([
    ["Register new Device", "create_device", () => openAddModal({ create_device: () => new Promise(() => {}) }).then(({ native, add }) => ({ native, form: add }))],
    ["Save Device", "update_device", () => openEditModal({ update_device: () => new Promise(() => {}) }).then(({ native, edit }) => ({ native, form: edit }))],
  ] as const)("'%s' sends once for a double-click and stays busy until the reply", async (name, command, open) => {
    const { native, form } = await open();
    const button = form.getByRole("button", { name });
    save(form, name);
    fireEvent.click(button);
    fireEvent.dblClick(button);
    await wait(0);
    expect(native.callsOf(command)).toHaveLength(1);
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute("aria-busy", "true");
  });

  it("keeps 'Register new Device' busy after a success, until the page loads afresh", async () => {
    const { native, add } = await openAddModal({ create_device: () => ({ id: 9 }) });
    save(add, "Register new Device");
    await wait(0);
    expect(toast.success).toHaveBeenCalledWith("Success create new Device", { duration: 5000 });
    save(add, "Register new Device");
    await wait(0);
    expect(native.callsOf("create_device")).toHaveLength(1);
    expect(add.getByRole("button", { name: "Register new Device" })).toBeDisabled();
  });
});
