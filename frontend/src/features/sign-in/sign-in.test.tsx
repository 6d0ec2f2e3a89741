import { beforeEach, describe, expect, it, vi } from "vitest";
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { fakeNativeSide, quietStartup } from "@/test/fake-shell";
import { loadPage } from "@/shared/full-load";
import { is_admin, is_authenticated, setIsAdmin, setIsAuthenticated, setToken, token, user } from "@/stores/session";
import { storageKeys } from "@/stores/storage-keys";
import { unscrambleText } from "@/stores/scrambler";
import { LoginPage } from "./LoginPage";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn() }));

const admin = { name: "Admin", email: "admin@example.com", phone: "", administrator: true, readonly: false };
const accepted = {
  state: true,
  message: "ok",
  user_data: admin,
  token: "tok-123",
  refresh_token: "ref-456",
  expired: "2099-01-01T00:00:00Z",
};
const failureText = "Failed to Login, please check your email and password, or please check your Connection";

async function signInWith(reply: () => unknown) {
  const native = fakeNativeSide({ ...quietStartup, login_process: reply });
  render(<LoginPage />);
  const userInput = userEvent.setup();
  await userInput.type(screen.getByLabelText("Email"), "admin@example.com");
  await userInput.type(screen.getByLabelText("Password"), "secret-pass1");
  await userInput.click(screen.getByRole("button", { name: "Login" }));
  return native;
}

beforeEach(() => {
  vi.mocked(loadPage).mockReset();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
  setIsAuthenticated(false);
  setIsAdmin(false);
  setToken("");
});

describe("sign-in", () => {
  it("stores the session, hands the token to the native side and loads the dashboard", async () => {
    const native = await signInWith(() => accepted);
    expect(native.callsOf("login_process")).toEqual([{ data: { email: "admin@example.com", password: "secret-pass1" } }]);
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success Login, Redirect to Dashboard"));
    expect(screen.getByLabelText("Email")).toBeDisabled();
    expect(unscrambleText(localStorage.getItem(storageKeys.token) ?? "")).toBe("tok-123");
    expect(user.get()).toEqual(admin);
    expect(is_admin.get()).toBe(true);
    expect(is_authenticated.get()).toBe(false); // the flag follows 500 ms later

    await waitFor(() => expect(loadPage).toHaveBeenCalledWith("/dashboard"));
    expect(is_authenticated.get()).toBe(true);
    expect(native.callsOf("set_credentials")).toEqual([{ data: { email: "", password: "", token: "tok-123" } }]);
    expect(localStorage.getItem(storageKeys.password)).toBe(""); // the password is never kept
  });

  it.each([
    ["a refusal", () => ({ state: false, message: "wrong password" })],
    ["a reply without a state", () => ({ message: "odd" })],
    ["an unreachable backend", () => Promise.reject("error sending request")],
  ])("reports %s and keeps what was typed", async (_, reply) => {
    await signInWith(reply);
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(failureText, { duration: 5000 }));
    expect(screen.getByLabelText("Email")).toHaveValue("admin@example.com");
    expect(screen.getByLabelText("Password")).toBeEnabled();
    expect(screen.getByRole("button", { name: "Login" })).toBeEnabled();
    expect(is_authenticated.get()).toBe(false);
    expect(token.get()).toBe("");
  });

  it("stores a user whose name lies beyond Latin-1", async () => {
    const wide = { ...admin, name: "Łukasz Żółw 東京" };
    await signInWith(() => ({ ...accepted, user_data: wide }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success Login, Redirect to Dashboard"));
    expect(user.get()).toEqual(wide);
    expect(JSON.parse(unscrambleText(localStorage.getItem("user") ?? ""))).toEqual(wide);
    await waitFor(() => expect(loadPage).toHaveBeenCalledWith("/dashboard"));
  });

  it("sets no role when the reply's user has no administrator member", async () => {
    const { administrator: _, ...withoutRole } = admin;
    await signInWith(() => ({ ...accepted, user_data: withoutRole }));
    await waitFor(() => expect(toast.success).toHaveBeenCalled());
    expect(is_admin.get()).toBeUndefined();
    expect(localStorage.getItem(storageKeys.is_admin)).toBeNull();
  });
});

describe("remembered session", () => {
  it("moves on to the dashboard without the form", async () => {
    setIsAuthenticated(true);
    setToken("kept-token");
    const native = fakeNativeSide(quietStartup);
    render(<LoginPage />);
    await waitFor(() => expect(loadPage).toHaveBeenCalledWith("/dashboard"));
    expect(native.callsOf("set_credentials")).toEqual([{ data: { email: "", password: "", token: "kept-token" } }]);
    expect(native.callsOf("login_process")).toHaveLength(0);
  });

  it("stays on the page when the hand-over is refused", async () => {
    setIsAuthenticated(true);
    fakeNativeSide({ ...quietStartup, set_credentials: () => Promise.reject("bad") });
    render(<LoginPage />);
    await waitFor(() => expect(console.error).toHaveBeenCalled());
    expect(loadPage).not.toHaveBeenCalled();
  });
});

describe("back-button lock", () => {
  it("undoes a step back at once", () => {
    fakeNativeSide(quietStartup);
    const go = vi.spyOn(window.history, "go").mockImplementation(() => {});
    const before = window.history.length;
    render(<LoginPage />);
    expect(window.history.length).toBe(before + 1);
    window.dispatchEvent(new PopStateEvent("popstate"));
    expect(go).toHaveBeenCalledWith(1);
  });
});
