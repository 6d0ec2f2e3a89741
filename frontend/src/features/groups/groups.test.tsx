import { beforeEach, describe, expect, it, vi } from "vitest";
import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { toast } from "sonner";
import { renderScreen } from "@/test/fresh-cache";
import { afterGivenReplies, fakeBackend, fakeNativeSide } from "@/test/fake-shell";
import { reloadPage } from "@/shared/full-load";
import { dialog, hasPagerButton, openModalWith, pagerButton, rowOf, searchBox, shownRows } from "@/shared/record-list/table-rows.test-helper";
import { listFailedText } from "@/shared/record-list/use-record-list";
import { GroupsPage } from "./GroupsPage";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
vi.mock("@/shared/full-load", () => ({ loadPage: vi.fn(), reloadPage: vi.fn() }));

const group = (n: number) => ({ attributes: {}, id: n, name: `Group ${n}` });
const groups = (count: number) => Array.from({ length: count }, (_, i) => group(i + 1));
type Answers = Parameters<typeof fakeNativeSide>[0];

async function openScreen(answers: Answers, firstRow = "Group 1") {
  const native = fakeNativeSide({ get_list_group: () => groups(3), ...answers });
  renderScreen(<GroupsPage />);
  if (firstRow) await screen.findByText(firstRow);
  return native;
}


beforeEach(() => {
  vi.mocked(reloadPage).mockClear();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(toast, "success");
  vi.spyOn(toast, "error");
  vi.spyOn(toast, "warning");
});

describe("groups list", () => {
  it("pages 25 groups in three pages and keeps the page across a reload", async () => {
    let list = groups(25);
    await openScreen({
      get_list_group: () => list,
      "plugin:dialog|confirm": () => true,
      delete_group_with_id: () => null,
    });
    expect(shownRows()).toHaveLength(10);
    fireEvent.click(pagerButton(3));
    expect(shownRows()).toEqual([21, 22, 23, 24, 25].map((n) => [String(n), `Group ${n}`]));

    list = groups(12); // the reload after a delete finds fewer groups; page 3 stays, now empty
    fireEvent.click(within(rowOf("Group 21")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(shownRows()).toEqual([]));
    fireEvent.click(pagerButton(2));
    expect(shownRows()).toEqual([["11", "Group 11"], ["12", "Group 12"]]);
  });

  it("searches the loaded groups, from page 1, and clicking into the box searches again", async () => {
    const list = groups(12).map((g) => (g.id === 10 || g.id === 12 ? { ...g, attributes: { colour: "Teal" } } : g));
    const native = await openScreen({ get_list_group: () => list });
    fireEvent.click(pagerButton(2));

    fireEvent.change(searchBox(), { target: { value: "TEAL" } });
    expect(shownRows()).toEqual([["1", "Group 10"], ["2", "Group 12"]]);
    expect(hasPagerButton(2)).toBe(false);

    fireEvent.change(searchBox(), { target: { value: "(" } }); // no valid expression: nothing changes
    expect(shownRows()).toEqual([["1", "Group 10"], ["2", "Group 12"]]);

    fireEvent.change(searchBox(), { target: { value: "" } });
    expect(shownRows()).toHaveLength(10);
    fireEvent.click(pagerButton(2));
    fireEvent.click(searchBox());
    expect(shownRows()[0]).toEqual(["1", "Group 1"]);
    expect(native.callsOf("get_list_group")).toHaveLength(1); // searching and paging call nothing
  });

  it("says in place of the rows that the list could not be loaded, and a search loads again", async () => {
    let failing = true;
    const native = await openScreen({ get_list_group: () => (failing ? Promise.reject("backend down") : groups(3)) }, "");
    await waitFor(() => expect(toast.warning).toHaveBeenCalledWith("Failed to Fetch Data", { duration: 5000 }));
    expect(screen.getByRole("alert")).toHaveTextContent(listFailedText);
    expect(shownRows()).toEqual([[]]); // the message's row alone

    failing = false;
    fireEvent.change(searchBox(), { target: { value: "group 2" } });
    await waitFor(() => expect(shownRows()).toEqual([["1", "Group 2"]]));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(native.callsOf("get_list_group")).toHaveLength(2);
  });

  it("says so in place of the rows shown before when a reload fails, and a page change loads again", async () => {
    let failing = false;
    await openScreen({
      get_list_group: () => (failing ? Promise.reject("backend down") : groups(25)),
      "plugin:dialog|confirm": () => true,
      delete_group_with_id: () => null,
    });
    failing = true;
    fireEvent.click(within(rowOf("Group 2")).getByRole("button", { name: "Delete" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(listFailedText);
    expect(screen.queryByText("Group 1")).toBeNull();

    failing = false;
    fireEvent.click(pagerButton(2));
    await waitFor(() => expect(shownRows()[0]).toEqual(["11", "Group 11"]));
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("deleting a group", () => {
  it("asks first, and sends nothing when declined", async () => {
    const native = await openScreen({ "plugin:dialog|confirm": () => false, delete_group_with_id: () => null });
    fireEvent.click(within(rowOf("Group 2")).getByRole("button", { name: "Delete" }));
    await waitFor(() =>
      expect(native.callsOf("plugin:dialog|confirm")).toEqual([{ message: "Are you sure to delete this Group?" }]),
    );
    expect(native.callsOf("delete_group_with_id")).toEqual([]);
  });

  it("deletes by the id as text, then reloads the list", async () => {
    const native = await openScreen({ "plugin:dialog|confirm": () => true, delete_group_with_id: () => null });
    fireEvent.click(within(rowOf("Group 2")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success to Delete Group", { duration: 5000 }));
    expect(native.callsOf("delete_group_with_id")).toEqual([{ id: "2" }]);
    expect(native.callsOf("get_list_group")).toHaveLength(2);
  });

  it("reports a failed delete", async () => {
    const native = await openScreen({ "plugin:dialog|confirm": () => true, delete_group_with_id: () => Promise.reject("no") });
    fireEvent.click(within(rowOf("Group 2")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to Delete Group", { duration: 5000 }));
    expect(native.callsOf("get_list_group")).toHaveLength(1);
  });
});

async function fillAttribute(attr: string, value: string) {
  const keys = within(dialog()).getAllByPlaceholderText("Attribute");
  const values = within(dialog()).getAllByPlaceholderText("Attribute Value");
  await userEvent.type(keys[keys.length - 1]!, attr);
  await userEvent.type(values[values.length - 1]!, value);
}

describe("adding a group", () => {
  it("sends the name and attribute map, closes, and reloads the list", async () => {
    const native = await openScreen({ create_group: () => ({ id: 9 }) });
    await openModalWith(screen.getByRole("button", { name: "Tambah" }));
    expect(within(dialog()).getByRole("heading", { name: "Add Group" })).toBeInTheDocument();
    await userEvent.type(within(dialog()).getByLabelText("Group Name"), "Fleet");
    await fillAttribute("region", "west");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Create Group" }));

    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success create Group", { duration: 5000 }));
    expect(native.callsOf("create_group")).toEqual([{ data: { name: "Fleet", attributes: { region: "west" } } }]);
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(native.callsOf("get_list_group")).toHaveLength(2));
  });

  it("keeps the modal and what was typed when the creation fails", async () => {
    await openScreen({ create_group: () => Promise.reject("taken") });
    await openModalWith(screen.getByRole("button", { name: "Tambah" }));
    await userEvent.type(within(dialog()).getByLabelText("Group Name"), "Fleet");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Create Group" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to create Group", { duration: 5000 }));
    expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("Fleet");
  });

  it("needs a name before it sends anything", async () => {
    const native = await openScreen({ create_group: () => null });
    await openModalWith(screen.getByRole("button", { name: "Tambah" }));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Create Group" }));
    expect(native.callsOf("create_group")).toEqual([]);
  });
});

describe("editing a group", () => {
  const loaded = { attributes: { region: "north", speed: "80" }, id: 2, name: "Group 2" };

  it("loads the chosen group into the form, saves it under its id and reloads the page", async () => {
    const native = await openScreen({ get_single_group: () => [loaded], update_group: () => null });
    await openModalWith(within(rowOf("Group 2")).getByRole("button", { name: "Edit" }));
    expect(within(dialog()).getByRole("heading", { name: "Edit Group" })).toBeInTheDocument();
    await waitFor(() => expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("Group 2"));
    expect(native.callsOf("get_single_group")).toEqual([{ id: "2" }]);
    expect(within(dialog()).getAllByPlaceholderText("Attribute").map((input) => (input as HTMLInputElement).value)).toEqual(["region", "speed"]);

    await userEvent.clear(within(dialog()).getByLabelText("Group Name"));
    await userEvent.type(within(dialog()).getByLabelText("Group Name"), "Renamed");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Edit Group" }));
    await waitFor(() => expect(reloadPage).toHaveBeenCalled());
    expect(toast.success).toHaveBeenCalledWith("Success Update Group", { duration: 5000 });
    expect(native.callsOf("update_group")).toEqual([{ id: "2", data: { name: "Renamed", attributes: { region: "north", speed: "80" } } }]);
  });

  it("shows the group loaded before when the same group is edited again", async () => {
    const native = await openScreen({ get_single_group: () => [loaded] });
    await openModalWith(within(rowOf("Group 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("Group 2"));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    await openModalWith(within(rowOf("Group 2")).getByRole("button", { name: "Edit" }));
    expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("Group 2");
    expect(native.callsOf("get_single_group")).toHaveLength(1);
  });

  it("starts a second edit from what the first saved, and both saves reach the backend", async () => {
    const backend = fakeBackend({ groups: [group(1), loaded, group(3)] });
    await openScreen(backend.answers);
    await openModalWith(within(rowOf("Group 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("Group 2"));
    fireEvent.change(within(dialog()).getByLabelText("Group Name"), { target: { value: "Renamed" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Edit Group" }));
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));

    // The page reload is a stand-in here, so the screen stays: the form shows what was saved.
    fireEvent.click(within(dialog()).getByRole("button", { name: "Cancel" }));
    await openModalWith(within(rowOf("Group 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("Renamed"));
    fireEvent.change(within(dialog()).getAllByPlaceholderText("Attribute Value")[0]!, { target: { value: "south" } });
    fireEvent.click(within(dialog()).getByRole("button", { name: "Edit Group" }));
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(2));
    expect(backend.groups()[1]).toEqual({ id: 2, name: "Renamed", attributes: { region: "south", speed: "80" } });
  });

  it.each([
    ["reloads the page when the user agrees", true, 1],
    ["leaves an empty form that cannot be saved when the user declines", false, 0],
  ])("after a failed load it asks, and %s", async (_, answer, reloads) => {
    const native = await openScreen({
      get_single_group: () => Promise.reject("gone"),
      "plugin:dialog|confirm": () => answer,
      update_group: () => null,
    });
    await openModalWith(within(rowOf("Group 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() =>
      expect(native.callsOf("plugin:dialog|confirm")).toEqual([{ message: "Failed to fetch data, do you want to reload?" }]),
    );
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(reloads));
    expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("");
    if (answer) return;
    await userEvent.type(within(dialog()).getByLabelText("Group Name"), "Anything");
    fireEvent.click(within(dialog()).getByRole("button", { name: "Edit Group" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to Update Group", { duration: 5000 }));
    expect(native.callsOf("update_group")).toEqual([]);
    expect(dialog()).toBeInTheDocument();
  });

  it("keeps the modal open when the update fails", async () => {
    await openScreen({ get_single_group: () => [loaded], update_group: () => Promise.reject("no") });
    await openModalWith(within(rowOf("Group 2")).getByRole("button", { name: "Edit" }));
    await waitFor(() => expect(within(dialog()).getByLabelText("Group Name")).toHaveValue("Group 2"));
    fireEvent.click(within(dialog()).getByRole("button", { name: "Edit Group" }));
    await waitFor(() => expect(toast.error).toHaveBeenCalledWith("Failed to Update Group", { duration: 5000 }));
    expect(reloadPage).not.toHaveBeenCalled();
    expect(dialog()).toBeInTheDocument();
  });
});

/** A native answer that waits until the test lets it go. */
function held<T>(value: T) {
  let release: () => void = () => {};
  const reply = new Promise<T>((resolve) => (release = () => resolve(value)));
  return { reply, release };
}

describe("one write at a time, and the newest list shown", () => {
  it("saves once for a double-click, with the button busy until the reply", async () => {
    const creation = held({ id: 9 });
    const native = await openScreen({ create_group: () => creation.reply });
    await openModalWith(screen.getByRole("button", { name: "Tambah" }));
    await userEvent.type(within(dialog()).getByLabelText("Group Name"), "Fleet");
    const save = within(dialog()).getByRole("button", { name: "Create Group" });
    await userEvent.dblClick(save);
    expect(save).toBeDisabled();
    expect(save).toHaveAttribute("aria-busy", "true");
    creation.release();
    await waitFor(() => expect(toast.success).toHaveBeenCalledWith("Success create Group", { duration: 5000 }));
    expect(native.callsOf("create_group")).toHaveLength(1);
  });

  it("asks once for a double-clicked delete, and its button is busy meanwhile", async () => {
    const native = await openScreen({ "plugin:dialog|confirm": () => new Promise(() => {}), delete_group_with_id: () => null });
    const remove = within(rowOf("Group 2")).getByRole("button", { name: "Delete" });
    await userEvent.dblClick(remove);
    await waitFor(() => expect(remove).toBeDisabled());
    expect(native.callsOf("plugin:dialog|confirm")).toHaveLength(1);
    expect(within(rowOf("Group 3")).getByRole("button", { name: "Delete" })).toBeEnabled();
  });

  it("keeps the list of the newest load when an older reply comes after it", async () => {
    // The reload after the first delete is slow; the one after the second answers first.
    const slow = held(groups(3).slice(1));
    let loads = 0;
    await openScreen({
      get_list_group: () => [() => groups(3), () => slow.reply, () => groups(3).slice(2)][loads++]!(),
      "plugin:dialog|confirm": () => true,
      delete_group_with_id: () => null,
    });
    fireEvent.click(within(rowOf("Group 1")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(loads).toBe(2));
    fireEvent.click(within(rowOf("Group 2")).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(shownRows()).toEqual([["1", "Group 3"]]));
    slow.release();
    await afterGivenReplies();
    expect(shownRows()).toEqual([["1", "Group 3"]]);
  });
});
