import { describe, expect, it, vi } from "vitest";
import { act, render, screen, within } from "@testing-library/react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { fakeNativeSide, quietStartup } from "@/test/fake-shell";
import { setExpiredTime, setIsAdmin, setIsAuthenticated } from "@/stores/session";
import { storageKeys } from "@/stores/storage-keys";
import { appRoutes } from "./routes";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn() }));

function open(path: string, session: { signedIn?: boolean; admin?: boolean | undefined } = {}) {
  fakeNativeSide(quietStartup);
  setIsAuthenticated(session.signedIn ?? false);
  setIsAdmin("admin" in session ? session.admin : false);
  setExpiredTime("");
  const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

describe("routes", () => {
  it.each([
    ["/", "Login"],
    ["/login", "Login"],
    ["/splashscreen", "Loading"],
    ["/nowhere", "Not Found"],
    ["/dashboard/group/extra", "Menu"],
  ])("%s draws %s", async (path, text) => {
    open(path, { signedIn: true, admin: true });
    expect(await screen.findByText(text)).toBeInTheDocument();
  });

  it.each([
    ["an administrator", true, "/dashboard/user", "Users"],
    ["an administrator", true, "/dashboard/group", "Groups"],
    ["an administrator", true, "/dashboard", "Dashboard"],
    ["a user", false, "/dashboard/device", "Devices"],
  ])("gives %s the screen at %s", async (_, admin, path, heading) => {
    open(path, { signedIn: true, admin });
    expect(await screen.findByRole("heading", { name: heading })).toBeInTheDocument();
  });

  it.each([
    ["a user", false, "/dashboard/user"],
    ["a user", false, "/dashboard/group"],
    ["a role without a value", undefined, "/dashboard"],
  ])("leaves the content empty for %s at %s, inside the layout", async (_, admin, path) => {
    open(path, { signedIn: true, admin });
    expect(await screen.findByText("Menu")).toBeInTheDocument();
    expect(within(screen.getByRole("main")).queryByRole("heading")).toBeNull();
  });
});

describe("route guard", () => {
  it("sends a signed-out dashboard visit to /login by a pushed router navigation", async () => {
    const router = open("/dashboard/device", { signedIn: false });
    expect(await screen.findByText("Login")).toBeInTheDocument();
    expect(router.state.location.pathname).toBe("/login");
    expect(router.state.historyAction).toBe("PUSH");
  });

  it("redirects at once when the session ends while the dashboard is shown", async () => {
    const router = open("/dashboard", { signedIn: true, admin: true });
    await screen.findByText("Menu");
    act(() => void setIsAuthenticated(false));
    expect(await screen.findByText("Login")).toBeInTheDocument();
    expect(router.state.location.pathname).toBe("/login");
  });

  it("redirects when the other window removes the signed-in flag", async () => {
    const router = open("/dashboard", { signedIn: true, admin: true });
    await screen.findByText("Menu");
    act(() => {
      localStorage.removeItem(storageKeys.is_authenticated);
      window.dispatchEvent(new StorageEvent("storage", { key: storageKeys.is_authenticated, newValue: null }));
    });
    expect(await screen.findByText("Login")).toBeInTheDocument();
    expect(router.state.location.pathname).toBe("/login");
  });
});
