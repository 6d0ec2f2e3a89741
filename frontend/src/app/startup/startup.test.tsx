import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, render, screen } from "@testing-library/react";
import { fakeNativeSide, quietStartup } from "@/test/fake-shell";
import { runStartupSequence } from "./run-startup-sequence";
import { SplashScreen } from "./SplashScreen";
import { OfflineBanner } from "./OfflineBanner";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));

const names = (calls: readonly (readonly [string, unknown])[]) => calls.map(([name]) => name);

describe("start-up sequence", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => vi.useRealTimers());

  it("declares the main window current and closes the splash 5,000 ms later", async () => {
    const native = fakeNativeSide(quietStartup);
    await runStartupSequence();
    expect(native.calls()).toEqual([
      ["plugin:updater|check", {}],
      ["set_window", { window: "main" }],
    ]);
    await vi.advanceTimersByTimeAsync(4999);
    expect(native.callsOf("close_splashscreen")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(native.callsOf("close_splashscreen")).toHaveLength(1);
  });

  it("installs a published update before anything else", async () => {
    const native = fakeNativeSide({
      ...quietStartup,
      "plugin:updater|check": () => ({ available: true, rid: 7, version: "1.2.0" }),
      "plugin:updater|download_and_install": () => new Promise(() => {}), // the installer ends the program
    });
    void runStartupSequence();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(names(native.calls())).toEqual(["plugin:updater|check", "plugin:updater|download_and_install"]);
    expect(native.callsOf("plugin:updater|download_and_install")).toEqual([{ rid: 7 }]);
  });

  it.each([
    ["an unreachable update server", { "plugin:updater|check": () => Promise.reject("error sending request") }],
    ["a failed download", {
      "plugin:updater|check": () => ({ available: true, rid: 1 }),
      "plugin:updater|download_and_install": () => Promise.reject("signature mismatch"),
    }],
    ["no update", { "plugin:updater|check": () => ({ available: false, rid: 3 }) }],
  ])("goes on after %s", async (_, answers) => {
    const native = fakeNativeSide({ ...quietStartup, ...answers });
    await runStartupSequence();
    await vi.advanceTimersByTimeAsync(5000);
    expect(names(native.calls()).slice(-2)).toEqual(["set_window", "close_splashscreen"]);
  });

  it("does not close the splash when the main window cannot be declared", async () => {
    const native = fakeNativeSide({ ...quietStartup, set_window: () => Promise.reject("no") });
    await expect(runStartupSequence()).resolves.toBeUndefined();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(native.callsOf("close_splashscreen")).toHaveLength(0);
    expect(console.error).toHaveBeenCalled();
  });
});

describe("splash card", () => {
  it("shows the placeholder version until the shell answers, then the version as given", async () => {
    let answerVersion: (version: string) => void = () => {};
    fakeNativeSide({ ...quietStartup, "plugin:app|version": () => new Promise((resolve) => (answerVersion = resolve)) });
    render(<SplashScreen />);
    expect(screen.getByText("Loading")).toBeInTheDocument();
    expect(screen.getByText("v0-dev")).toBeInTheDocument();
    await act(async () => answerVersion("1.1.1-rc1"));
    expect(screen.getByText("1.1.1-rc1")).toBeInTheDocument();
    expect(screen.getByRole("img")).toHaveAttribute("src", "./icon.png");
  });
});

describe("offline notice", () => {
  it("shows while the browser is offline and goes when it is back", () => {
    render(<OfflineBanner />);
    expect(screen.queryByText("Currently Offline!")).toBeNull();
    act(() => void window.dispatchEvent(new Event("offline")));
    expect(screen.getByText("Currently Offline!")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Currently Offline! Please check your connection!");
    act(() => void window.dispatchEvent(new Event("online")));
    expect(screen.queryByText("Currently Offline!")).toBeNull();
  });
});
