import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { useState } from "react";
import { toast } from "sonner";
import { renderScreen } from "@/test/fresh-cache";
import { afterGivenReplies, fakeNativeSide } from "@/test/fake-shell";
import { selectedDevice } from "@/features/dashboard/device-records";
import { HistoryContext } from "./HistoryContext";
import { HistoryModal } from "./HistoryModal";
import { noRecordsText } from "./HistoryTable";
import { rangeLimit, receivedWithin, typedDay } from "./export-rows";
import { columnHeading, historyCell } from "./history-cells";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
// The calendar is slow to draw in jsdom; a stand-in field shows what it was given
// (export-dates.test.tsx types into the real one).
vi.mock("react-tailwindcss-datepicker", () => ({
  default: (props: { inputId: string; inputName: string; required: boolean; minDate: Date; startFrom: Date; asSingle: boolean }) => (
    <input
      id={props.inputId}
      name={props.inputName}
      required={props.required}
      data-min={props.minDate.toISOString()}
      data-from={props.startFrom.toISOString()}
      data-single={String(props.asSingle)}
    />
  ),
}));

function record(speed: number, recvServerTime = "2026-03-04T10:00:00Z") {
  return {
    device_unique_id: "860000000000001",
    name: "Truck 1",
    recvServerTime,
    properties: { fuel_level_percent: 50, speed },
    middlewares: [],
    attributes: {},
  };
}

function History({ uniqueId = "860000000000001" }: { uniqueId?: string }) {
  const [openModal, setOpenModal] = useState(true);
  const device = selectedDevice({ uniqueId });
  return (
    <HistoryContext.Provider value={{ history: { selectedDevice: device, openModal, setOpenModal } }}>
      <HistoryModal />
    </HistoryContext.Provider>
  );
}

const bodyCells = () =>
  within(screen.getByRole("table"))
    .getAllByRole("row")
    .slice(1)
    .map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent));

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("history table", () => {
  it("pages through the records 100 at a time", async () => {
    const native = fakeNativeSide({
      get_single_latest_data: (args) => [record(Number(args.page) * 10), record(Number(args.page) * 10 + 1)],
      get_count_devices_data: () => ({ count: 250 }),
    });
    renderScreen(<History />);
    await waitFor(() => expect(bodyCells()).toEqual([["50", "10"], ["50", "11"]]));
    expect(within(screen.getByRole("table")).getAllByRole("columnheader").map((cell) => cell.textContent)).toEqual([
      "fuel level percent",
      "speed",
    ]);
    const pager = screen.getByRole("navigation");
    expect(within(pager).getAllByRole("listitem").map((item) => item.textContent)).toEqual(["Previous", "1", "2", "3", "Next"]);
    expect(screen.queryByText(noRecordsText)).toBeNull();

    fireEvent.click(within(pager).getByRole("button", { name: "2" }));
    await waitFor(() => expect(bodyCells()).toEqual([["50", "20"], ["50", "21"]]));
    expect(native.calls()).toEqual([
      ["get_single_latest_data", { uniqueId: "860000000000001", page: 1 }],
      ["get_count_devices_data", { uniqueId: "860000000000001" }],
      ["get_single_latest_data", { uniqueId: "860000000000001", page: 2 }],
      ["get_count_devices_data", { uniqueId: "860000000000001" }],
    ]);
  });

  it.each([
    ["no records and a count without a number", [], {}],
    ["no records and a count of 0", [], { count: 0 }],
  ])("says the device has no records, with a pager without pages, for %s", async (_, list, count) => {
    fakeNativeSide({ get_single_latest_data: () => list, get_count_devices_data: () => count });
    renderScreen(<History />);
    expect(await screen.findByText(noRecordsText)).toBeInTheDocument();
    expect(within(screen.getByRole("table")).queryAllByRole("columnheader")).toHaveLength(0);
    expect(within(screen.getByRole("navigation")).getAllByRole("listitem").map((item) => item.textContent)).toEqual(["Previous", "Next"]);
  });

  it("keeps what it shows when a later page cannot be loaded", async () => {
    let refuse = false;
    fakeNativeSide({
      get_single_latest_data: () => (refuse ? Promise.reject("Request failed with status code: 502") : [record(1)]),
      get_count_devices_data: () => ({ count: 250 }),
    });
    renderScreen(<History />);
    await waitFor(() => expect(bodyCells()).toEqual([["50", "1"]]));
    refuse = true;
    fireEvent.click(within(screen.getByRole("navigation")).getByRole("button", { name: "3" }));
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(bodyCells()).toEqual([["50", "1"]]);
    expect(within(screen.getByRole("navigation")).getByRole("button", { name: "1" }).closest("li")).toHaveAttribute("aria-current", "page");
  });

  it("shows the newly chosen device even when the earlier device's reply comes last", async () => {
    let answerFirst: (value: unknown) => void = () => {};
    fakeNativeSide({
      get_single_latest_data: (args) =>
        args.uniqueId === "first" ? new Promise((resolve) => (answerFirst = resolve)) : [record(2)],
      get_count_devices_data: () => ({ count: 1 }),
    });
    const { rerender } = renderScreen(<History uniqueId="first" />);
    rerender(<History uniqueId="second" />);
    await waitFor(() => expect(bodyCells()).toEqual([["50", "2"]]));
    answerFirst([record(1)]);
    await afterGivenReplies();
    expect(bodyCells()).toEqual([["50", "2"]]);
  });
});

describe("history pages in order", () => {
  it("shows the page chosen last when an earlier choice answers after it", async () => {
    let answerPage2: () => void = () => {};
    fakeNativeSide({
      get_single_latest_data: ({ page }) =>
        page === 2 ? new Promise((resolve) => (answerPage2 = () => resolve([record(20)]))) : [record(Number(page) * 10)],
      get_count_devices_data: () => ({ count: 250 }),
    });
    renderScreen(<History />);
    await waitFor(() => expect(bodyCells()).toEqual([["50", "10"]]));
    fireEvent.click(within(screen.getByRole("navigation")).getByRole("button", { name: "2" }));
    fireEvent.click(within(screen.getByRole("navigation")).getByRole("button", { name: "3" }));
    await waitFor(() => expect(bodyCells()).toEqual([["50", "30"]]));
    answerPage2();
    await afterGivenReplies();
    expect(bodyCells()).toEqual([["50", "30"]]);
    expect(within(screen.getByRole("navigation")).getByRole("button", { name: "3" }).closest("li")).toHaveAttribute("aria-current", "page");
  });
});

describe("history cells", () => {
  const zone = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "UTC";
  });
  afterAll(() => {
    process.env.TZ = zone;
  });

  it.each([
    ["adaptive_gateway_timestamp", 0, "01-01-1970 00:00:00.000"],
    ["adaptive_gateway_timestamp", 90, "01-01-1970 00:01:30.000"],
    ["adaptive_gateway_timestamp", 1772614800.25, "04-03-2026 09:00:00.250"],
    ["adaptive_gateway_timestamp", "soon", "soon"],
    ["speed", 90, "90"],
    ["position", { lat: 1 }, '{"lat":1}'],
    ["speed", undefined, ""],
  ])("%s %j shows as %j", (key, value, text) => {
    expect(historyCell(key, value)).toBe(text);
  });

  it.each([
    ["fuel_level_percent", "fuel level percent"],
    ["speed", "speed"],
  ])("heading of %s is %j", (key, heading) => {
    expect(columnHeading(key)).toBe(heading);
  });
});

describe("export range", () => {
  const day = new Date(2026, 2, 4);
  const range = { start: rangeLimit(day, "08:00", "start"), end: rangeLimit(day, "09:30", "end") };

  it.each([
    ["at the start", new Date(2026, 2, 4, 8, 0, 0).toISOString(), true],
    ["within the end's minute", new Date(2026, 2, 4, 9, 30, 59).toISOString(), true],
    ["before the start", new Date(2026, 2, 4, 7, 59, 59).toISOString(), false],
    ["after the end's minute", new Date(2026, 2, 4, 9, 31, 0).toISOString(), false],
    ["an unreadable time", "yesterday", false],
    ["no time", null, false],
  ])("a record received %s is exported: %s", (_, recvServerTime, inside) => {
    expect(receivedWithin({ recvServerTime }, range)).toBe(inside);
  });

  it("takes in the whole second an end with seconds names", () => {
    const end = rangeLimit(day, "09:30:15", "end");
    expect([end.getMinutes(), end.getSeconds(), end.getMilliseconds()]).toEqual([30, 15, 999]);
    expect(rangeLimit(day, "09:30:15", "start").getMilliseconds()).toBe(0);
  });

  it.each([
    ["2026-03-04", "2026-3-4"],
    [" 2026-12-16 ", "2026-12-16"],
    ["2024-02-29", "2024-2-29"],
    ["", null],
    ["2", null],
    ["2026-1", null],
    ["2026-12-1", null],
    ["2026-02-30", null],
    ["2026-13-01", null],
    ["1902-01-01-12-16", null],
    ["16/12/2026", null],
  ])("a date field showing %j holds the day %s", (text, day) => {
    const read = typedDay(text);
    expect(read && `${read.getFullYear()}-${read.getMonth() + 1}-${read.getDate()}`).toBe(day);
    expect(read?.getHours() ?? 0).toBe(0);
  });

  it("reads a year before 100 as that year, not as one of the 1900s", () => {
    expect(typedDay("0002-01-01")?.getFullYear()).toBe(2);
  });
});

describe("export", () => {
  const now = new Date(2026, 2, 4, 12, 0);
  const inRange = record(40, new Date(2026, 2, 4, 9, 0).toISOString());
  const tooEarly = record(41, new Date(2026, 2, 4, 7, 0).toISOString());

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"], now });
    vi.spyOn(toast, "success");
    vi.spyOn(toast, "error");
  });
  afterAll(() => {
    vi.useRealTimers();
  });

  function exportAnswers(overrides = {}) {
    return fakeNativeSide({
      get_single_latest_data: (args) => ("start_date" in args ? [inRange, tooEarly] : []),
      get_count_devices_data: () => ({ count: 0 }),
      "plugin:dialog|save": () => "/home/user/history.csv",
      "plugin:fs|write_text_file": () => null,
      ...overrides,
    });
  }

  async function proceed(start = "08:00", end = "10:00", days = ["2026-03-04", "2026-03-04"]) {
    renderScreen(<History />);
    fireEvent.click(screen.getByRole("button", { name: /Export Data/ }));
    fireEvent.change(document.getElementById("startDate")!, { target: { value: days[0] } });
    fireEvent.change(document.getElementById("endDate")!, { target: { value: days[1] } });
    fireEvent.change(document.getElementById("startTime")!, { target: { value: start } });
    fireEvent.change(document.getElementById("endTime")!, { target: { value: end } });
    fireEvent.click(screen.getByRole("button", { name: /Proceed/ }));
  }

  it("offers days from a week ago on", () => {
    exportAnswers();
    renderScreen(<History />);
    const weekAgo = new Date(now.getTime() - 7 * 24 * 3600 * 1000).toISOString();
    for (const id of ["startDate", "endDate"]) {
      const picker = document.getElementById(id)!;
      expect([picker.dataset.min, picker.dataset.from, picker.dataset.single]).toEqual([weekAgo, weekAgo, "true"]);
    }
  });

  it("writes the records received within the range to the chosen file", async () => {
    const native = exportAnswers();
    await proceed();
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success to save File: /home/user/history.csv", { duration: 5000 }));
    expect(toast.success).toHaveBeenCalledTimes(1);
    expect(native.callsOf("get_single_latest_data").at(-1)).toEqual({
      uniqueId: "860000000000001",
      page: 1,
      start_date: "2026-03-04T08:00:00" + timeOffset(now),
      end_date: "2026-03-04T10:00:59" + timeOffset(now),
    });
    expect(native.callsOf("plugin:dialog|save")).toEqual([{ options: { filters: [{ name: "history.csv", extensions: ["csv"] }] } }]);
    expect(native.callsOf("plugin:fs|write_text_file")).toEqual([
      {
        path: "/home/user/history.csv",
        contents: [
          "recv_serveer_time,imei,name,fuel_level_percent,speed,middlewares,attributes",
          `"${inRange.recvServerTime}","860000000000001","Truck 1",50,40,"[]","{}"`,
        ].join("\n"),
      },
    ]);
  });

  it.each([
    ["the dialog is cancelled", { "plugin:dialog|save": () => null }, 0],
    ["the file cannot be written", { "plugin:fs|write_text_file": () => Promise.reject("forbidden path: /etc/x.csv") }, 1],
  ])("shows 'Failed to save file' when %s", async (_, overrides, writes) => {
    const native = exportAnswers(overrides);
    await proceed();
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to save file", { duration: 5000 }));
    expect(native.callsOf("plugin:fs|write_text_file")).toHaveLength(writes);
    expect(toast.success).not.toHaveBeenCalled();
  });

  it("ends without a dialog or message when the records cannot be loaded", async () => {
    const native = exportAnswers({
      get_single_latest_data: (args: Record<string, unknown>) => ("start_date" in args ? Promise.reject("Failed to send request: reset") : []),
    });
    await proceed();
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(native.callsOf("plugin:dialog|save")).toHaveLength(0);
    expect(toast.error).not.toHaveBeenCalled();
  });

  it.each([
    ["the end time is empty", "", ["2026-03-04", "2026-03-04"], null],
    ["the start date is empty", "10:00", ["", "2026-03-04"], "startDate"],
    ["the end date is partly typed", "10:00", ["2026-03-04", "2026-03-0"], "endDate"],
    ["the start date is no day", "10:00", ["2026-02-30", "2026-03-04"], "startDate"],
  ])("does not export when %s, and the field says so", async (_, end, days, refused) => {
    const native = exportAnswers();
    await proceed("08:00", end, days);
    await afterGivenReplies();
    expect(native.callsOf("get_single_latest_data").filter((args) => "start_date" in args)).toHaveLength(0);
    expect(native.callsOf("plugin:dialog|save")).toHaveLength(0);
    if (refused) expect((document.getElementById(refused) as HTMLInputElement).validity.valid).toBe(false);
  });
});

describe("export over a long range", () => {
  const now = new Date(2026, 2, 4, 12, 0);
  // 300 records, one a minute back from 12:00, newest first: pages of 100 reach back to 07:01.
  const minutesAgo = (i: number) => new Date(now.getTime() - i * 60_000);
  const stored = Array.from({ length: 300 }, (_, i) => record(i, minutesAgo(i).toISOString()));

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["Date"], now });
    vi.spyOn(toast, "success");
    vi.spyOn(toast, "warning");
  });
  afterAll(() => {
    vi.useRealTimers();
  });

  function storedPages(hold?: Promise<unknown>) {
    return fakeNativeSide({
      get_single_latest_data: async (args) => {
        if (!("start_date" in args)) return [];
        const page = Number(args.page);
        if (page === 2 && hold) await hold;
        return stored.slice((page - 1) * 100, page * 100);
      },
      get_count_devices_data: () => ({ count: 300 }),
      "plugin:dialog|save": () => "/home/user/history.csv",
      "plugin:fs|write_text_file": () => null,
    });
  }

  function HistoryToggled() {
    const [openModal, setOpenModal] = useState(true);
    return (
      <HistoryContext.Provider value={{ history: { selectedDevice: selectedDevice({ uniqueId: "860000000000001" }), openModal, setOpenModal } }}>
        <button onClick={() => setOpenModal(true)}>Open history</button>
        <HistoryModal />
      </HistoryContext.Provider>
    );
  }

  function proceed(start: string, end: string) {
    fireEvent.click(screen.getByRole("button", { name: /Export Data/ }));
    for (const id of ["startDate", "endDate"]) fireEvent.change(document.getElementById(id)!, { target: { value: "2026-03-04" } });
    fireEvent.change(document.getElementById("startTime")!, { target: { value: start } });
    fireEvent.change(document.getElementById("endTime")!, { target: { value: end } });
    fireEvent.click(screen.getByRole("button", { name: /Proceed/ }));
  }

  it("pages back until a page is older than the start, writing every record within, newest first", async () => {
    let release: (value?: unknown) => void = () => {};
    const native = storedPages(new Promise((resolve) => (release = resolve)));
    renderScreen(<History />);
    proceed("09:00", "11:00");
    // Page 1 holds 11:00 back to 10:21; page 2 is still on its way.
    await waitFor(() => expect(screen.getByText(/^Collecting records/)).toHaveTextContent("Collecting records: 40 so far"));
    expect(screen.getByRole("button", { name: /Proceed/ })).toBeDisabled();
    release();

    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success to save File: /home/user/history.csv", { duration: 5000 }));
    expect(native.callsOf("get_single_latest_data").filter((args) => "start_date" in args).map((args) => (args as { page?: number }).page)).toEqual([1, 2]);
    const [{ contents }] = native.callsOf("plugin:fs|write_text_file") as [{ contents: string }];
    const lines = contents.split("\n");
    expect(lines[0]).toBe("recv_serveer_time,imei,name,fuel_level_percent,speed,middlewares,attributes");
    // 11:00 (60 minutes back) to 09:00 (180 minutes back), both included.
    expect(lines.slice(1).map((line) => Number(line.split(",")[4]))).toEqual(Array.from({ length: 121 }, (_, i) => 60 + i));
    expect(screen.queryByText(/^Collecting records/)).toBeNull();
  });

  it("warns and asks for no file when the range holds no record", async () => {
    const native = storedPages();
    renderScreen(<History />);
    proceed("06:00", "06:30");
    await waitFor(() => expect(toast.warning).toHaveBeenCalledWith("No records in the chosen range", { duration: 5000 }));
    expect(native.callsOf("get_single_latest_data").filter((args) => "start_date" in args).map((args) => (args as { page?: number }).page)).toEqual([1, 2, 3, 4]);
    expect(native.callsOf("plugin:dialog|save")).toEqual([]);
    expect(toast.success).not.toHaveBeenCalled();
  });

  it("keeps the entered times when the modal is closed and opened again", async () => {
    storedPages();
    render(<HistoryToggled />);
    fireEvent.click(screen.getByRole("button", { name: /Export Data/ }));
    fireEvent.change(document.getElementById("startTime")!, { target: { value: "08:15" } });
    fireEvent.change(document.getElementById("endTime")!, { target: { value: "09:45" } });
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Close" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    fireEvent.click(screen.getByRole("button", { name: "Open history" }));
    await screen.findByRole("dialog");
    expect([(document.getElementById("startTime") as HTMLInputElement).value, (document.getElementById("endTime") as HTMLInputElement).value]).toEqual([
      "08:15",
      "09:45",
    ]);
    expect(document.getElementById("exportProcess")).toBeVisible();
  });
});

function timeOffset(at: Date): string {
  const minutes = -at.getTimezoneOffset();
  const sign = minutes < 0 ? "-" : "+";
  const abs = Math.abs(minutes);
  return `${sign}${String(Math.floor(abs / 60)).padStart(2, "0")}:${String(abs % 60).padStart(2, "0")}`;
}
