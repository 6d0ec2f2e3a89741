// Drives the Devices screen against a scripted native side, on fake timers.
import { vi } from "vitest";
import { act, render, screen, within } from "@testing-library/react";
import { SWRConfig } from "swr";
import { fakeNativeSide } from "@/test/fake-shell";
import { DevicesPage } from "./DevicesPage";

type Answer = (args: Record<string, unknown>) => unknown;

/** A backend holding `count` devices D1, D2, …; a search keeps those whose ID contains the text. */
export function deviceList(count: number): Answer {
  const all = Array.from({ length: count }, (_, i) => ({ uniqueId: `D${i + 1}`, name: `Truck ${i + 1}` }));
  return (args) => {
    const text = (args.search as { device_unique_id?: string } | undefined)?.device_unique_id;
    const found = text ? all.filter((device) => device.uniqueId.includes(text)) : all;
    const page = args.page as number;
    return { count: { count: found.length }, data: found.slice((page - 1) * 10, page * 10) };
  };
}

export const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// A case drives several seconds of the screen's time through its timers; on a busy
// machine that takes longer than the runner's default allowance per case.
vi.setConfig({ testTimeout: 30_000 });

export function useScreenTimers() {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
}

export async function openScreen(answers: Record<string, Answer>) {
  const native = fakeNativeSide({
    get_list_middleware: () => ({ middlewares: ["alpha", "beta"] }),
    get_list_device_v2: deviceList(3),
    ...answers,
  });
  const { unmount } = render(
    <SWRConfig value={{ provider: () => new Map() }}>
      <DevicesPage />
    </SWRConfig>,
  );
  await wait(1000); // the first load, and the search timer's load with the empty text
  return { ...native, unmount };
}

export const tableRows = () => within(screen.getAllByRole("rowgroup")[1]!).queryAllByRole("row");

/** The named modal, and its form's data as it would be saved. */
export function modal(name: string) {
  const dialog = screen.getByRole("dialog", { name });
  const form = dialog.querySelector("form")!;
  return { ...within(dialog), dialog, data: () => new FormData(form) };
}
