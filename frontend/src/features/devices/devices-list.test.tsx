import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, within } from "@testing-library/react";
import { toast } from "sonner";
import { listFailedText } from "@/shared/record-list/use-record-list";
import { deviceList, openScreen, tableRows, useScreenTimers, wait } from "./devices.test-helper";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));

const searchBox = () => screen.getByPlaceholderText("Search item") as HTMLInputElement;
const cells = () => tableRows().map((row) => within(row).getAllByRole("cell").slice(0, 3).map((cell) => cell.textContent));
const pageButtons = () =>
  within(screen.getByRole("navigation"))
    .getAllByRole("button")
    .map((button) => button.textContent)
    .filter((text) => /^\d+$/.test(text ?? ""));

beforeEach(() => {
  useScreenTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "warning");
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
});

afterEach(() => {
  vi.useRealTimers();
});

describe("device list", () => {
  it("loads page 1 on opening and again when the search timer first fires", async () => {
    const native = await openScreen({ get_list_device_v2: deviceList(25) });
    expect(native.callsOf("get_list_device_v2")).toEqual([
      { page: 1, limit: 10 },
      { page: 1, limit: 10 },
    ]);
    expect(cells()[0]).toEqual(["1", "D1", "Truck 1"]);
    expect(tableRows()).toHaveLength(10);
    expect(pageButtons()).toEqual(["1", "2", "3"]);
    for (const heading of ["No", "Unique ID", "Name", "Action"]) {
      expect(screen.getByRole("columnheader", { name: heading })).toBeInTheDocument();
    }
  });

  it.each([
    [11, ["1", "2"], 10],
    [10, [], 10], // the kit draws a single page as its arrows alone
  ])("a count of %i gives the pages %j", async (count, pages, rows) => {
    await openScreen({ get_list_device_v2: deviceList(count) });
    expect(pageButtons()).toEqual(pages);
    expect(tableRows()).toHaveLength(rows);
  });

  it("a count of 0 gives an empty table and no pager", async () => {
    await openScreen({ get_list_device_v2: deviceList(0) });
    expect(screen.getByRole("table")).toBeInTheDocument();
    expect(tableRows()).toHaveLength(0);
    expect(screen.queryByRole("navigation")).toBeNull();
  });

  it("asks for the chosen page and numbers its rows on from the pages before", async () => {
    const native = await openScreen({ get_list_device_v2: deviceList(25) });
    fireEvent.click(screen.getByRole("button", { name: "3" }));
    await wait(0);
    expect(native.callsOf("get_list_device_v2").at(-1)).toEqual({ page: 3, limit: 10 });
    expect(cells()).toEqual([
      ["21", "D21", "Truck 21"],
      ["22", "D22", "Truck 22"],
      ["23", "D23", "Truck 23"],
      ["24", "D24", "Truck 24"],
      ["25", "D25", "Truck 25"],
    ]);
  });

  it("says in place of the rows that the list could not be loaded, and the next search loads again", async () => {
    let failing = true;
    const list = deviceList(3);
    const native = await openScreen({
      get_list_device_v2: (args) => {
        if (failing) throw "backend unreachable";
        return list(args);
      },
    });
    expect(toast.warning).toHaveBeenCalledWith("Failed to Fetch Data", { duration: 5000 });
    expect(screen.queryByRole("status")).toBeNull();
    expect(cells()).toEqual([[listFailedText]]);
    expect(searchBox()).toBeEnabled();

    failing = false;
    fireEvent.change(searchBox(), { target: { value: "D" } });
    await wait(1000);
    expect(native.callsOf("get_list_device_v2").at(-1)).toEqual({ page: 1, limit: 10, search: { device_unique_id: "D" } });
    expect(tableRows()).toHaveLength(3);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps the pager after a failed page, and choosing a page loads again", async () => {
    let failing = false;
    const list = deviceList(25);
    const native = await openScreen({
      get_list_device_v2: (args) => {
        if (failing) throw "backend unreachable";
        return list(args);
      },
    });
    failing = true;
    fireEvent.click(screen.getByRole("button", { name: "2" }));
    await wait(0);
    expect(cells()).toEqual([[listFailedText]]);

    failing = false;
    const asked = native.callsOf("get_list_device_v2").length;
    fireEvent.click(screen.getByRole("button", { name: "2" }));
    await wait(0);
    expect(native.callsOf("get_list_device_v2").slice(asked)).toEqual([{ page: 2, limit: 10 }]);
    expect(cells()[0]).toEqual(["11", "D11", "Truck 11"]);
  });
});

describe("search", () => {
  it("sends one search for the final text, 1,000 ms after the last keystroke, from page 1", async () => {
    const native = await openScreen({ get_list_device_v2: deviceList(25) });
    fireEvent.click(screen.getByRole("button", { name: "2" }));
    await wait(0);
    const before = native.callsOf("get_list_device_v2").length;

    for (const text of ["D", "D1", "D12"]) {
      fireEvent.change(searchBox(), { target: { value: text } });
      await wait(600);
    }
    expect(native.callsOf("get_list_device_v2")).toHaveLength(before);
    await wait(399);
    expect(native.callsOf("get_list_device_v2")).toHaveLength(before);
    await wait(1);
    expect(native.callsOf("get_list_device_v2").slice(before)).toEqual([
      { page: 1, limit: 10, search: { device_unique_id: "D12" } },
    ]);
    expect(cells()).toEqual([["1", "D12", "Truck 12"]]);
  });

  it("keeps the search while paging, and drops it once the box is emptied", async () => {
    const native = await openScreen({ get_list_device_v2: deviceList(25) });
    fireEvent.change(searchBox(), { target: { value: "D1" } }); // D1, D10 … D19: two pages
    await wait(1000);
    fireEvent.click(screen.getByRole("button", { name: "2" }));
    await wait(0);
    expect(native.callsOf("get_list_device_v2").at(-1)).toEqual({ page: 2, limit: 10, search: { device_unique_id: "D1" } });
    expect(cells()).toEqual([["11", "D19", "Truck 19"]]);

    fireEvent.change(searchBox(), { target: { value: "" } });
    await wait(1000);
    expect(native.callsOf("get_list_device_v2").at(-1)).toEqual({ page: 2, limit: 10 });
    expect(cells()[0]).toEqual(["11", "D11", "Truck 11"]);
  });

  it("stops waiting once the screen is left", async () => {
    const native = await openScreen({ get_list_device_v2: deviceList(25) });
    fireEvent.change(searchBox(), { target: { value: "D3" } });
    const before = native.callsOf("get_list_device_v2").length;
    native.unmount();
    await wait(2000);
    expect(native.callsOf("get_list_device_v2")).toHaveLength(before);
  });
});

describe("replies in order", () => {
  it("shows the newest load when the one before it answers last", async () => {
    // The load on opening is slow; the search timer's load of the same page answers at once
    // and finds a device renamed meanwhile.
    let answerFirst: () => void = () => {};
    let loads = 0;
    const answers = [
      () => new Promise((resolve) => (answerFirst = () => resolve({ count: { count: 1 }, data: [{ uniqueId: "D1", name: "Old name" }] }))),
      () => ({ count: { count: 1 }, data: [{ uniqueId: "D1", name: "New name" }] }),
    ];
    await openScreen({ get_list_device_v2: () => answers[loads++]!() });
    expect(loads).toBe(2);
    expect(cells()).toEqual([["1", "D1", "New name"]]);
    answerFirst();
    await wait(0);
    expect(cells()).toEqual([["1", "D1", "New name"]]);
    expect(searchBox()).toBeEnabled();
  });
});
