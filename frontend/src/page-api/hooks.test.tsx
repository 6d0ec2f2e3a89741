import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { SWRConfig } from "swr";
import type { ReactNode } from "react";
import { fakeNativeSide } from "@/test/fake-shell";
import { useCommandQuery, useCommandResource } from "./hooks";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));

const freshCache = (children: ReactNode) => <SWRConfig value={{ provider: () => new Map() }}>{children}</SWRConfig>;

function Group({ id }: { id: string }) {
  const { data } = useCommandQuery("get_single_group", { id });
  return <p>{data === undefined ? "waiting" : JSON.stringify(data)}</p>;
}

describe("cached command queries", () => {
  beforeEach(() => vi.useFakeTimers({ shouldAdvanceTime: true }));
  afterEach(() => vi.useRealTimers());

  it("share one native call between equal queries within 2,000 ms", async () => {
    const native = fakeNativeSide({ get_single_group: ({ id }) => ({ id }) });
    const { rerender } = render(freshCache(<><Group id="7" /><Group id="7" /></>));
    expect(await screen.findAllByText('{"id":"7"}')).toHaveLength(2);

    await act(() => vi.advanceTimersByTimeAsync(1500));
    rerender(freshCache(<><Group id="7" /><Group id="7" /><Group id="7" /></>));
    expect(native.callsOf("get_single_group")).toEqual([{ id: "7" }]);
  });

  it("call again for other arguments", async () => {
    const native = fakeNativeSide({ get_single_group: ({ id }) => ({ id }) });
    render(freshCache(<><Group id="7" /><Group id="8" /></>));
    await screen.findByText('{"id":"8"}');
    expect(native.callsOf("get_single_group")).toEqual([{ id: "7" }, { id: "8" }]);
  });
});

function Device() {
  const { data, fetching, update } = useCommandResource("get_single_device", { id: "imei-1" });
  return (
    <>
      <p>{fetching ? "fetching" : JSON.stringify(data)}</p>
      <button onClick={() => void update({ id: "imei-2" })}>other</button>
    </>
  );
}

describe("command resource", () => {
  it("puts the reply of an update in place without fetching again", async () => {
    const native = fakeNativeSide({ get_single_device: ({ id }) => ({ id }) });
    render(freshCache(<Device />));
    expect(screen.getByText("fetching")).toBeInTheDocument();
    await screen.findByText('{"id":"imei-1"}');
    await act(async () => screen.getByRole("button").click());
    expect(await screen.findByText('{"id":"imei-2"}')).toBeInTheDocument();
    expect(native.callsOf("get_single_device")).toEqual([{ id: "imei-1" }, { id: "imei-2" }]);
  });
});

