import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import moment from "moment";
import { toast } from "sonner";
import { fakeNativeSide, quietStartup } from "@/test/fake-shell";
import { appRoutes } from "@/app/routes";
import { unscrambleText } from "@/stores/scrambler";
import { storageKeys, userStorageKey } from "@/stores/storage-keys";
import {
  expired_time,
  setExpiredTime,
  setIsAdmin,
  setIsAuthenticated,
  setRefreshToken,
  setToken,
  setUser,
} from "@/stores/session";
import { defaultUser } from "@/stores/persistent-value";
import { checkSessionExpiry } from "./session-end";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn() }));

const admin = { name: "Demo Admin", email: "admin@example.com", phone: "", administrator: true, readonly: false };

function signedIn({ isAdmin = true, expiry = "2099-01-01T00:00:00Z" } = {}) {
  setUser(isAdmin ? admin : { ...admin, name: "Driver", administrator: false });
  setToken("tok");
  setRefreshToken("ref");
  setExpiredTime(expiry);
  setIsAdmin(isAdmin);
  setIsAuthenticated(true);
}

function openDashboard(path = "/dashboard", answers = {}) {
  const native = fakeNativeSide({ ...quietStartup, ...answers });
  const router = createMemoryRouter(appRoutes, { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return { native, router };
}

/** The session keys as local storage holds them, unscrambled. */
function storedSession() {
  const read = (key: string) => {
    const text = localStorage.getItem(key);
    return text === null ? null : unscrambleText(text);
  };
  return {
    is_authenticated: read(storageKeys.is_authenticated),
    token: read(storageKeys.token),
    refresh_token: read(storageKeys.refresh_token),
    user: JSON.parse(read(userStorageKey) ?? "null"),
    is_admin: read(storageKeys.is_admin),
    expired_time: read(storageKeys.expired_time),
  };
}

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("signing out", () => {
  it("'Logout' in the drawer keeps the role and the expiry until the next sign-in", async () => {
    signedIn();
    const { router } = openDashboard();
    await userEvent.click(await screen.findByRole("button", { name: "Menu" }));
    await userEvent.click(screen.getByRole("button", { name: "Logout" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
    expect(storedSession()).toEqual({
      is_authenticated: "false",
      token: "",
      refresh_token: "",
      user: defaultUser,
      is_admin: "true",
      expired_time: "2099-01-01T00:00:00Z",
    });
  });

  it("'Sign out' in the user's menu clears the role and the expiry too", async () => {
    signedIn();
    const { router } = openDashboard();
    await userEvent.click(await screen.findByRole("button", { name: "User menu" }));
    await userEvent.click(screen.getByRole("button", { name: "Sign out" }));
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
    expect(storedSession()).toEqual({
      is_authenticated: "false",
      token: "",
      refresh_token: "",
      user: defaultUser,
      is_admin: "false",
      expired_time: "",
    });
  });
});

describe("session expiry", () => {
  it("signs out at once when the stored expiry has passed", async () => {
    signedIn({ expiry: "2001-01-01T00:00:00Z" });
    const { router } = openDashboard();
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
    expect(localStorage.getItem(storageKeys.expired_time)).toBe("");
  });

  it("checks again on each navigation", async () => {
    signedIn({ expiry: moment().add(1, "hour").toISOString() });
    const { router } = openDashboard();
    await screen.findByRole("button", { name: "Menu" });
    act(() => void setExpiredTime(moment().subtract(1, "second").toISOString()));
    expect(router.state.location.pathname).toBe("/dashboard"); // no timer
    await act(() => router.navigate("/dashboard/device"));
    await waitFor(() => expect(router.state.location.pathname).toBe("/login"));
  });

  it.each([
    ["empty", ""],
    ["not a date", "next tuesday"],
    ["in the future", "2099-12-31T23:59:59Z"],
  ])("keeps the session when the expiry is %s", (_, expiry) => {
    signedIn({ expiry });
    checkSessionExpiry();
    expect(expired_time.get()).toBe(expiry);
  });

  it("reads an expiry without an offset as local time", () => {
    signedIn({ expiry: "2030-06-01T12:00:00" });
    checkSessionExpiry(moment("2030-06-01T11:59:59"));
    expect(expired_time.get()).toBe("2030-06-01T12:00:00");
    checkSessionExpiry(moment("2030-06-01T12:00:01"));
    expect(expired_time.get()).toBe("");
  });
});

describe("layout", () => {
  it.each([
    ["an administrator", true, ["Dashboard", "User", "Device", "Logout"]],
    ["a user", false, ["Dashboard", "Device", "Logout"]],
  ])("gives %s the menu %j", async (_, isAdmin, entries) => {
    signedIn({ isAdmin });
    openDashboard();
    const drawer = within(screen.getByRole("dialog"));
    expect(drawer.getAllByRole("button").map((b) => b.textContent).filter((t) => t !== "Close menu")).toEqual(entries);
  });

  it("navigates by the menu without closing the drawer", async () => {
    signedIn();
    const { router } = openDashboard();
    await userEvent.click(screen.getByRole("button", { name: "Menu" }));
    await userEvent.click(screen.getByRole("button", { name: "User" }));
    expect(router.state.location.pathname).toBe("/dashboard/user");
    expect(await screen.findByRole("heading", { name: "Users" })).toBeInTheDocument();
    expect(screen.getByRole("dialog")).toHaveAttribute("aria-modal", "true");
  });

  it("shows the version in the footer once the shell answers", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: new Date(2026, 11, 31, 23, 59, 59, 999) });
    onTestFinished(() => {
      vi.useRealTimers();
    });
    signedIn();
    openDashboard();
    const footer = screen.getByRole("contentinfo");
    expect(footer).toHaveTextContent(/^© 2026 .+ - vv0-dev$/);
    await waitFor(() => expect(footer).toHaveTextContent(/- v1\.1\.1-rc1$/));
  });

  it("keeps focus events from reaching the screens", async () => {
    signedIn();
    openDashboard();
    const onFocusIn = vi.fn();
    const menu = await screen.findByRole("button", { name: "Menu" });
    menu.addEventListener("focusin", onFocusIn);
    menu.dispatchEvent(new FocusEvent("focusin", { bubbles: true }));
    expect(onFocusIn).not.toHaveBeenCalled();
  });
});

describe("change of password", () => {
  async function openModal(answer: () => unknown) {
    signedIn();
    const { native } = openDashboard("/dashboard", { change_password: answer });
    vi.spyOn(toast, "success");
    vi.spyOn(toast, "error");
    await userEvent.click(await screen.findByRole("button", { name: "User menu" }));
    await userEvent.click(screen.getByRole("button", { name: "Change Password" }));
    const modal = within(await screen.findByRole("dialog", { name: "Edit Password" }));
    // Set directly: the modal's focus handling may move the caret while a user-event types.
    fireEvent.change(modal.getByLabelText("Old Password"), { target: { value: "old-pass1" } });
    fireEvent.change(modal.getByLabelText("New Password"), { target: { value: "new-pass2" } });
    await userEvent.click(modal.getByRole("button", { name: "Save Password" }));
    return { native, modal };
  }

  it("sends the form and closes on success, the session kept", async () => {
    const { native } = await openModal(() => ({ message: "done" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Password Changed Successfully", { duration: 5000 }));
    expect(native.callsOf("change_password")).toEqual([
      { data: { username: "admin@example.com", old_password: "old-pass1", new_password: "new-pass2" } },
    ]);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Edit Password" })).toBeNull());
    expect(unscrambleText(localStorage.getItem(storageKeys.is_authenticated) ?? "")).toBe("true");
  });

  it("stays open with what was typed when the old password is refused", async () => {
    const { modal } = await openModal(() => Promise.reject("400 Bad Request"));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to Change Password", { duration: 5000 }));
    expect(modal.getByLabelText("Old Password")).toHaveValue("old-pass1");
    expect(modal.getByRole("button", { name: "Save Password" })).toBeEnabled();
  });
});

