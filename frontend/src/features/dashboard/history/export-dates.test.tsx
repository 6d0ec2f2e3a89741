// The export's date fields with the real date picker: what a person types key by key
// stays as typed, and the range exported is the one the fields show.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { toast } from "sonner";
import { afterGivenReplies, fakeNativeSide } from "@/test/fake-shell";
import { selectedDevice } from "@/features/dashboard/device-records";
import { HistoryContext } from "./HistoryContext";
import { HistoryModal } from "./HistoryModal";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));

const now = new Date(2026, 11, 16, 12, 0);

function History() {
  const [openModal, setOpenModal] = useState(true);
  return (
    <HistoryContext.Provider value={{ history: { selectedDevice: selectedDevice({ uniqueId: "860000000000001" }), openModal, setOpenModal } }}>
      <HistoryModal />
    </HistoryContext.Provider>
  );
}

const field = (id: string) => document.getElementById(id) as HTMLInputElement;

async function openForm() {
  const native = fakeNativeSide({
    get_single_latest_data: (args) =>
      "start_date" in args
        ? [{ device_unique_id: "860000000000001", name: "Truck 1", recvServerTime: new Date(2026, 11, 16, 9).toISOString(), properties: {} }]
        : [],
    get_count_devices_data: () => ({ count: 0 }),
    "plugin:dialog|save": () => "/home/user/history.csv",
    "plugin:fs|write_text_file": () => null,
  });
  const user = userEvent.setup();
  render(<History />);
  await user.click(screen.getByRole("button", { name: /Export Data/ }));
  await user.type(field("startTime"), "08:00");
  await user.type(field("endTime"), "10:00");
  return { native, user };
}

const exportCalls = (native: ReturnType<typeof fakeNativeSide>) =>
  native.callsOf("get_single_latest_data").filter((args) => "start_date" in args);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"], now });
  vi.spyOn(toast, "success");
  vi.spyOn(console, "error").mockImplementation(() => {});
  return () => vi.useRealTimers();
});

describe("typed export dates", () => {
  it("keep the text as typed, key by key", async () => {
    const { user } = await openForm();
    const text = "2026-12-16";
    for (let typed = 1; typed <= text.length; typed++) {
      await user.type(field("startDate"), text[typed - 1]!);
      expect(field("startDate").value).toBe(text.slice(0, typed));
    }
  });

  it("export the range the fields show", async () => {
    const { native, user } = await openForm();
    await user.type(field("startDate"), "2026-12-15");
    await user.type(field("endDate"), "2026-12-16");
    await user.click(screen.getByRole("button", { name: /Proceed/ }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success to save File: /home/user/history.csv", { duration: 5000 }));
    expect(exportCalls(native)[0]).toMatchObject({
      start_date: expect.stringMatching(/^2026-12-15T08:00:00/),
      end_date: expect.stringMatching(/^2026-12-16T10:00:59/),
    });
  });

  it.each([
    ["cleared", async (user: ReturnType<typeof userEvent.setup>) => user.clear(field("startDate"))],
    ["cut to a part", async (user: ReturnType<typeof userEvent.setup>) => user.type(field("startDate"), "{Backspace}{Backspace}")],
  ])("hold no day once %s after a whole date was typed: nothing is exported", async (_, undo) => {
    const { native, user } = await openForm();
    await user.type(field("startDate"), "2026-12-15");
    await user.type(field("endDate"), "2026-12-16");
    await undo(user);
    await user.click(screen.getByRole("button", { name: /Proceed/ }));
    await afterGivenReplies();
    expect(exportCalls(native)).toEqual([]);
    expect(native.callsOf("plugin:fs|write_text_file")).toEqual([]);
    expect(field("startDate").validity.valid).toBe(false);
  });

  it("take a day picked in the calendar, and the typed text once it is whole again", async () => {
    const { native, user } = await openForm();
    await user.click(field("startDate"));
    const calendar = field("startDate").closest(".vk-datepicker") as HTMLElement;
    await user.click(within(calendar).getByRole("button", { name: "15" }));
    expect(field("startDate").value).toBe("2026-12-15");
    // a partly typed date makes the calendar's day count for nothing
    await user.type(field("endDate"), "2026-12-1");
    await user.click(screen.getByRole("button", { name: /Proceed/ }));
    await afterGivenReplies();
    expect(exportCalls(native)).toEqual([]);

    await user.type(field("endDate"), "6");
    await user.click(screen.getByRole("button", { name: /Proceed/ }));
    await waitFor(() => expect(exportCalls(native)).toHaveLength(1));
    expect(exportCalls(native)[0]).toMatchObject({ start_date: expect.stringMatching(/^2026-12-15T/), end_date: expect.stringMatching(/^2026-12-16T/) });
  });
});
