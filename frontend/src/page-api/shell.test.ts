import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke, listen, osPlatform } from "./shell";
import { callCommand } from "./commands";
import { plugin } from "./plugins";

afterEach(() => {
  delete window.__VK_SHELL__;
});

describe("page API", () => {
  it("passes calls to the shell, with an empty arguments object when none are given", async () => {
    const shellInvoke = vi.fn(async () => "ok");
    window.__VK_SHELL__ = { invoke: shellInvoke, listen: vi.fn(), os: { platform: "linux" } };
    await callCommand("check_credentials");
    await callCommand("set_window", { window: "main" });
    await plugin.appVersion();
    expect(shellInvoke.mock.calls).toEqual([
      ["check_credentials", {}, undefined],
      ["set_window", { window: "main" }, undefined],
      ["plugin:app|version", {}, undefined],
    ]);
    expect(osPlatform()).toBe("linux");
  });

  it("rejects with a text when the page runs outside the shell", async () => {
    await expect(invoke("greet", { name: "x" })).rejects.toMatch(/page API is not available/);
    await expect(listen("updater://progress", () => {})).rejects.toMatch(/not available/);
    expect(osPlatform()).toBeUndefined();
  });
});
