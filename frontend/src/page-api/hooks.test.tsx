import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { SWRConfig } from "swr";
import type { ReactNode } from "react";
import { afterGivenReplies, fakeNativeSide } from "@/test/fake-shell";
import { screenLoad, useCommandQuery, useCommandSequence } from "./hooks";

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

/** Answers each call of a command with a promise the test settles, in any order it likes. */
function heldAnswers() {
  const waiting: { args: Record<string, unknown>; settle: (value: unknown) => void; fail: (error: unknown) => void }[] = [];
  const answer = (args: Record<string, unknown>) =>
    new Promise((resolve, reject) => waiting.push({ args, settle: resolve, fail: reject }));
  return { answer, waiting };
}

function Latest({ id }: { id: string }) {
  const { data, mutate } = useCommandQuery("get_single_group", { id }, screenLoad);
  return (
    <>
      <p>{data === undefined ? "waiting" : JSON.stringify(data)}</p>
      <button onClick={() => void mutate()}>reload</button>
    </>
  );
}

describe("replies in order", () => {
  it("never lets the reply for earlier arguments replace the one for the newer", async () => {
    const held = heldAnswers();
    fakeNativeSide({ get_single_group: held.answer });
    const { rerender } = render(freshCache(<Latest id="abc" />));
    rerender(freshCache(<Latest id="abcd" />));
    await waitFor(() => expect(held.waiting).toHaveLength(2));
    held.waiting[1]!.settle("rows of abcd");
    expect(await screen.findByText('"rows of abcd"')).toBeInTheDocument();
    held.waiting[0]!.settle("rows of abc");
    await afterGivenReplies();
    expect(screen.getByText('"rows of abcd"')).toBeInTheDocument();
  });

  it("keeps the newest of two loads of the same arguments, whichever answers last", async () => {
    const held = heldAnswers();
    fakeNativeSide({ get_single_group: held.answer });
    render(freshCache(<Latest id="7" />));
    await waitFor(() => expect(held.waiting).toHaveLength(1));
    fireEvent.click(screen.getByRole("button", { name: "reload" }));
    await waitFor(() => expect(held.waiting).toHaveLength(2));
    held.waiting[1]!.settle("after the save");
    expect(await screen.findByText('"after the save"')).toBeInTheDocument();
    held.waiting[0]!.settle("before the save");
    await afterGivenReplies();
    expect(screen.getByText('"after the save"')).toBeInTheDocument();
  });
});

function Pair({ page }: { page: number }) {
  const { data, error } = useCommandSequence(
    [
      ["get_single_latest_data", { uniqueId: "u", page }],
      ["get_count_devices_data", { uniqueId: "u" }],
    ],
    { ...screenLoad, keepPreviousData: true },
  );
  return <p>{error !== undefined ? `failed, showing ${JSON.stringify(data)}` : JSON.stringify(data ?? null)}</p>;
}

describe("command sequences", () => {
  it("call the next command once the one before has answered, and keep the last whole answer when one fails", async () => {
    const native = fakeNativeSide({
      get_single_latest_data: ({ page }) => (page === 2 ? Promise.reject("502") : [`page ${String(page)}`]),
      get_count_devices_data: () => ({ count: 1 }),
    });
    const { rerender } = render(freshCache(<Pair page={1} />));
    const first = '{"calls":[["get_single_latest_data",{"uniqueId":"u","page":1}],["get_count_devices_data",{"uniqueId":"u"}]],"replies":[["page 1"],{"count":1}]}';
    expect(await screen.findByText(first)).toBeInTheDocument();
    expect(native.calls().map(([command]) => command)).toEqual(["get_single_latest_data", "get_count_devices_data"]);

    rerender(freshCache(<Pair page={2} />));
    expect(await screen.findByText(`failed, showing ${first}`)).toBeInTheDocument();
    expect(native.calls().map(([command]) => command)).toEqual(["get_single_latest_data", "get_count_devices_data", "get_single_latest_data"]);
  });
});
