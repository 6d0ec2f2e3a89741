// Escape with the real date picker's calendar open: the calendar is on top, so it goes first.
import { describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { fakeNativeSide } from "@/test/fake-shell";
import { selectedDevice } from "@/features/dashboard/device-records";
import { HistoryContext } from "./HistoryContext";
import { HistoryModal } from "./HistoryModal";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));

function History() {
  const [openModal, setOpenModal] = useState(true);
  return (
    <HistoryContext.Provider value={{ history: { selectedDevice: selectedDevice({ uniqueId: "860000000000001" }), openModal, setOpenModal } }}>
      <HistoryModal />
    </HistoryContext.Provider>
  );
}

describe("Escape in the export form", () => {
  it("closes an open calendar alone, and a second Escape the modal", async () => {
    fakeNativeSide({ get_single_latest_data: () => [], get_count_devices_data: () => ({ count: 0 }) });
    const user = userEvent.setup();
    render(<History />);
    await user.click(screen.getByRole("button", { name: /Export Data/ }));
    const field = () => document.getElementById("startDate") as HTMLInputElement;
    await user.click(field());
    // The picker draws its calendar after its input, and marks it "block" while it is open.
    const calendar = () => field().closest(".vk-datepicker")?.lastElementChild;
    await waitFor(() => expect(calendar()).toHaveClass("block"));

    await user.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(calendar()).not.toHaveClass("block");

    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});
