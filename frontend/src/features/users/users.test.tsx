import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createMemoryRouter, RouterProvider } from "react-router";
import { toast } from "sonner";
import { renderScreen } from "@/test/fresh-cache";
import { fakeBackend, fakeNativeSide, quietStartup } from "@/test/fake-shell";
import { appRoutes } from "@/app/routes";
import { reloadPage } from "@/shared/full-load";
import { setExpiredTime, setIsAdmin, setIsAuthenticated } from "@/stores/session";
import { dialog, openModalWith, pagerButton, rowOf, searchBox, shownRows } from "@/shared/record-list/table-rows.test-helper";
import { listFailedText } from "@/shared/record-list/use-record-list";
import { UsersPage } from "./UsersPage";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));

const account = (n: number) => ({
  administrator: false,
  attributes: {},
  email: `user${n}@example.com`,
  id: n,
  name: `User ${n}`,
  phone: "",
});
const accounts = (count: number) => Array.from({ length: count }, (_, i) => account(i + 1));
type Answers = Parameters<typeof fakeNativeSide>[0];

async function openScreen(answers: Answers) {
  const native = fakeNativeSide({ get_list_user: () => accounts(3), ...answers });
  renderScreen(<UsersPage />);
  await screen.findByText("User 1");
  return native;
}

const field = (label: string) => within(dialog()).getByLabelText(label) as HTMLInputElement;
const passwordRule = "Password must contain at least 8 characters, including letters and numbers";

beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
});

describe("users list", () => {
  it("pages 11 users in two pages, with name and e-mail", async () => {
    await openScreen({ get_list_user: () => accounts(11) });
    expect(shownRows()).toHaveLength(10);
    fireEvent.click(pagerButton(2));
    expect(shownRows()).toEqual([["11", "User 11", "user11@example.com"]]);
  });

  it("says in place of the rows that the users could not be loaded, not an empty table, and a search loads again", async () => {
    let failing = true;
    fakeNativeSide({ get_list_user: () => (failing ? Promise.reject("Failed to send request: connection refused") : accounts(3)) });
    renderScreen(<UsersPage />);
    expect(await screen.findByRole("alert")).toHaveTextContent(listFailedText);

    failing = false;
    fireEvent.change(searchBox(), { target: { value: "user3@" } });
    await waitFor(() => expect(shownRows()).toEqual([["1", "User 3", "user3@example.com"]]));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("matches every user for the text email, from page 1", async () => {
    await openScreen({ get_list_user: () => accounts(11) });
    fireEvent.click(pagerButton(2));
    fireEvent.change(searchBox(), { target: { value: "email" } });
    expect(shownRows()).toHaveLength(10);
    expect(shownRows()[0]).toEqual(["1", "User 1", "user1@example.com"]);
    fireEvent.change(searchBox(), { target: { value: "USER11@" } });
    expect(shownRows()).toEqual([["1", "User 11", "user11@example.com"]]);
  });

  it.each([
    ["an administrator", true, 1],
    ["a user", false, 0],
  ])("is offered to %s only", async (_, admin, loads) => {
    const native = fakeNativeSide({ ...quietStartup, get_list_user: () => accounts(1) });
    setIsAuthenticated(true);
    setIsAdmin(admin);
    setExpiredTime("");
    render(<RouterProvider router={createMemoryRouter(appRoutes, { initialEntries: ["/dashboard/user"] })} />);
    await screen.findByText("Menu");
    if (admin) await screen.findByText("User 1");
    expect(native.callsOf("get_list_user")).toHaveLength(loads);
    expect(screen.queryByPlaceholderText("Search item") !== null).toBe(admin);
  });
});

type DeleteCase = [string, boolean, () => unknown, { id: string }[], ["success" | "error", string] | null];

describe("deleting a user", () => {
  it.each<DeleteCase>([
    ["declined: nothing is sent", false, () => null, [], null],
    ["accepted: deleted by the id as text", true, () => null, [{ id: "2" }], ["success", "Success to Delete User"]],
    ["accepted but refused by the backend", true, () => Promise.reject("no"), [{ id: "2" }], ["error", "Failed to Delete User"]],
  ])("%s", async (_, answer, reply, deletes, toastShown) => {
    const native = await openScreen({ "plugin:dialog|confirm": () => answer, delete_user: reply });
    fireEvent.click(within(rowOf("User 2")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(native.callsOf("plugin:dialog|confirm")).toEqual([{ message: "Are you sure to delete this User?" }]));
    if (toastShown) await waitFor(() => expect(toast[toastShown[0]]).toHaveBeenCalledWith(toastShown[1], { duration: 5000 }));
    expect(native.callsOf("delete_user")).toEqual(deletes);
    expect(native.callsOf("get_list_user")).toHaveLength(toastShown?.[0] === "success" ? 2 : 1);
  });
});

describe("adding a user", () => {
  it("sends empty name and e-mail as they are when the password is valid", async () => {
    vi.useFakeTimers({ toFake: ["Date"], now: new Date(Date.UTC(2026, 11, 14, 10, 30, 15, 250)) });
    onTestFinished(() => {
      vi.useRealTimers();
    });
    const native = await openScreen({ create_user: () => ({ id: 4 }) });
    await openModalWith(screen.getByRole("button", { name: "Tambah" }));
    expect(within(dialog()).getByRole("heading", { name: "Add User" })).toBeInTheDocument();
    await userEvent.type(field("Password"), "secret123");
    fireEvent.click(within(dialog()).getByLabelText("Administrator"));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Add User" }));

    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success create User", { duration: 5000 }));
    const [call] = native.callsOf("create_user") as [{ data: Record<string, unknown> }];
    expect(call.data).toMatchObject({ name: "", email: "", phone: "", password: "secret123", administrator: true, disabled: false });
    expect(call.data.expirationTime).toBe("2027-12-14T10:30:15.250Z");
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(native.callsOf("get_list_user")).toHaveLength(2));
  });

  it("refuses a password without a digit, sending nothing and keeping the inputs", async () => {
    const native = await openScreen({ create_user: () => null });
    await openModalWith(screen.getByRole("button", { name: "Tambah" }));
    await userEvent.type(field("Nama"), "Ann");
    await userEvent.type(field("Password"), "abcdefgh");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Add User" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith(passwordRule, { duration: 5000 }));
    expect(native.callsOf("create_user")).toEqual([]);
    expect(field("Nama")).toHaveValue("Ann");
  });

  it("keeps the modal and what was typed when the creation fails", async () => {
    await openScreen({ create_user: () => Promise.reject("taken") });
    await openModalWith(screen.getByRole("button", { name: "Tambah" }));
    await userEvent.type(field("Email"), "ann@example.com");
    await userEvent.type(field("Password"), "secret123");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Add User" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to create User", { duration: 5000 }));
    expect(field("Email")).toHaveValue("ann@example.com");
  });
});

describe("editing a user", () => {
  const loaded = {
    administrator: true,
    attributes: { role: "dispatcher" },
    disabled: true,
    email: "user2@example.com",
    expirationTime: "2030-01-01T00:00:00Z",
    id: 2,
    latitude: 52.1,
    deviceLimit: 5,
    readonly: true,
    map: "osm",
    name: "User 2",
    phone: "0123",
  };

  async function editUser2(answers: Answers) {
    const native = await openScreen({ get_single_user: () => [loaded], ...answers });
    await openModalWith(within(rowOf("User 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(field("Nama")).toHaveValue("User 2"));
    return native;
  }

  it("shows the loaded user and saves it under its id, keeping the password and every field it does not show", async () => {
    const native = await editUser2({ update_user: () => null });
    expect(native.callsOf("get_single_user")).toEqual([{ id: "2" }]);
    expect(within(dialog()).getByRole("heading", { name: "Edit User" })).toBeInTheDocument();
    expect([field("Email").value, field("Phone Number").value, field("Password").value]).toEqual(["user2@example.com", "0123", ""]);
    expect(field("Administrator")).toBeChecked();
    expect(within(dialog()).queryByLabelText("Disabled")).toBeNull();
    await userEvent.type(field("Phone Number"), "9");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update User" }));

    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success Update User", { duration: 5000 }));
    const [call] = native.callsOf("update_user") as [{ id: string; data: Record<string, unknown> }];
    expect(call.id).toBe("2");
    expect(call.data).toEqual({
      name: "User 2",
      email: "user2@example.com",
      phone: "01239",
      password: "",
      administrator: true,
      attributes: { role: "dispatcher" },
      // As loaded; what the account came without goes as null, which the backend keeps.
      readonly: true,
      deviceLimit: 5,
      map: "osm",
      latitude: 52.1,
      disabled: true,
      expirationTime: "2030-01-01T00:00:00Z",
      ...Object.fromEntries(
        ["twelveHourFormat", "deviceReadOnly", "limitCommands", "fixedEmail", "zoom", "userLimit", "longitude", "coordinateFormat", "poiLayer"].map(
          (field) => [field, null],
        ),
      ),
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(native.callsOf("get_list_user")).toHaveLength(2));
  });

  it.each([
    ["sends a new password that follows the rule", "newpass12", [{ password: "newpass12" }]],
    ["refuses a new password that breaks the rule", "short1", []],
  ])("%s", async (_, typed, sent) => {
    const native = await editUser2({ update_user: () => null });
    await userEvent.type(field("Password"), typed);
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update User" }));
    if (sent.length === 0) await waitFor(() => expect(toast.error).toHaveBeenCalledWith(passwordRule, { duration: 5000 }));
    else await waitFor(() => expect(toast.success).toHaveBeenCalled());
    expect(native.callsOf("update_user").map((call) => ({ password: (call as { data: { password: string } }).data.password }))).toEqual(sent);
  });

  it("starts a second edit from what the first saved, and both saves reach the backend", async () => {
    const backend = fakeBackend({ users: [account(1), { ...loaded, password: "stored12" }, account(3)] });
    await openScreen(backend.answers);
    await openModalWith(within(rowOf("User 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(field("Phone Number")).toHaveValue("0123"));
    fireEvent.change(field("Phone Number"), { target: { value: "0999" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update User" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    await openModalWith(within(rowOf("User 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(field("Phone Number")).toHaveValue("0999"));
    fireEvent.change(field("Nama"), { target: { value: "User Two" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update User" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledTimes(2));
    expect(backend.users()[1]).toMatchObject({ id: 2, name: "User Two", phone: "0999", password: "stored12" });
    await screen.findByText("User Two");
  });

  it("keeps the modal open when the update fails", async () => {
    await editUser2({ update_user: () => Promise.reject("no") });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update User" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to update User", { duration: 5000 }));
    expect(dialog()).toBeInTheDocument();
  });

  it("after a failed load asks to reload; declined, saving the empty form fails", async () => {
    const native = await openScreen({
      get_single_user: () => Promise.reject("gone"),
      "plugin:dialog|confirm": () => false,
      update_user: () => null,
    });
    await openModalWith(within(rowOf("User 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() =>
      expect(native.callsOf("plugin:dialog|confirm")).toEqual([{ message: "Failed to fetch data, do you want to reload?" }]),
    );
    expect(field("Nama")).toHaveValue("");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Update User" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to update User", { duration: 5000 }));
    expect(native.callsOf("update_user")).toEqual([]);
    expect(reloadPage).not.toHaveBeenCalled();
  });
});

describe("one save at a time", () => {
  it.each([
    ["Add User", "create_user", () => screen.getByRole("button", { name: "Tambah" })],
    ["Update User", "update_user", () => within(rowOf("User 2")).getByRole("button", { name: "Edit" })],
  ] as const)("'%s' sends once for a double-click, busy until the reply", async (name, command, opener) => {
    let answer: (value: unknown) => void = () => {};
    const native = await openScreen({
      get_single_user: () => [account(2)],
      [command]: () => new Promise((resolve) => (answer = resolve)),
    });
    await openModalWith(opener());
    await userEvent.type(field("Password"), "secret123");
    const button = within(dialog()).getByRole("button", { name });
    await userEvent.dblClick(button);
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute("aria-busy", "true");
    answer({ id: 2 });
    await waitFor(() => expect(toast.success).toHaveBeenCalledTimes(1));
    expect(native.callsOf(command)).toHaveLength(1);
  });
});
