// The Groups and Users screens in the real application against a backend with a fresh demo
// database, and what a user without administration rights is offered. What each save sent
// is read back from the backend's own API, not only from the page's toasts.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { ADMIN, BACKEND, OPERATOR } from "../lib/backend.mjs";
import { answerConfirm } from "../lib/dialogs.mjs";
import { freshHome } from "../lib/host.mjs";
import {
  button,
  clickWhenShown,
  closedForm,
  dialogButton,
  menuEntries,
  openFormWith,
  openScreen,
  reloadOf,
  rowAction,
  rowButton,
  shownMainWindow,
  signInAs,
  toastOf,
  typeInto,
  waitForPath,
} from "../lib/page.mjs";
import { startSignedIn, stopSignedIn } from "../lib/signed-in.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const PASSWORD_RULE = "Password must contain at least 8 characters, including letters and numbers";

const valueOf = (session, selector) =>
  session.execute("return document.querySelector(arguments[0])?.value ?? null", [selector]);

const rowTexts = (session) =>
  session.execute(`return Array.from(document.querySelectorAll("main tbody tr"), (row) =>
    Array.from(row.querySelectorAll("td"), (cell) => cell.textContent.trim()));`);

async function rowShown(session, text, shown = true) {
  await waitFor(`a row ${shown ? "with" : "without"} ${text}`, async () =>
    (await rowTexts(session)).some((row) => row.includes(text)) === shown, { timeout: 20000 });
}

async function fieldHolds(session, selector, value) {
  await waitFor(`${selector} to show ${value}`, async () => (await valueOf(session, selector)) === value);
}

describe("groups, users and the rights of each role against the backend", { skip: !BACKEND && "no backend built" }, () => {
  // A zone away from UTC, where a local time written as UTC would show.
  const env = { ...freshHome(), TZ: "Asia/Jakarta" };
  let app;
  let api;
  let session;

  before(async () => {
    app = await startSignedIn(env, ADMIN, { devices: 3 });
    ({ api, session } = app);
  });
  after(async () => {
    if (app) await stopSignedIn(app);
  });

  const groupNamed = async (name) => (await api.get("/api/v1/groups")).find((group) => group.name === name);

  test("groups: create, edit, search and delete", async () => {
    await openScreen(session, "/dashboard/group");
    await rowShown(session, "Logistics");

    await openFormWith(session, button("Tambah"), "#add-group-name");
    await typeInto(session, "#add-group-name", "E2E Fleet");
    await typeInto(session, "[role=dialog] input[placeholder=Attribute]", "region");
    await typeInto(session, "[role=dialog] input[placeholder='Attribute Value']", "west");
    const created = await toastOf(session, () => clickWhenShown(session, dialogButton("Create Group")));
    assert.deepEqual(created, { type: "success", text: "Success create Group" });
    const stored = await groupNamed("E2E Fleet");
    assert.deepEqual(stored.attributes, { region: "west" });
    await rowShown(session, "E2E Fleet");

    // The update reloads the whole page.
    await openFormWith(session, rowButton("E2E Fleet", "Edit"), "#edit-group-name");
    await fieldHolds(session, "#edit-group-name", "E2E Fleet");
    await typeInto(session, "#edit-group-name", "E2E Fleet renamed");
    const updated = await reloadOf(session, () => toastOf(session, () => clickWhenShown(session, dialogButton("Edit Group"))));
    assert.deepEqual(updated, { type: "success", text: "Success Update Group" });
    assert.deepEqual(await groupNamed("E2E Fleet renamed"), { ...stored, name: "E2E Fleet renamed" });

    await shownMainWindow(session);
    await rowShown(session, "E2E Fleet renamed");
    await typeInto(session, "#search", "renamed");
    await waitFor("the search's one row", async () => {
      const rows = await rowTexts(session);
      return rows.length === 1 && rows[0][1] === "E2E Fleet renamed";
    });

    const deleted = await toastOf(session, async () => {
      await rowAction(session, "E2E Fleet renamed", "Delete");
      await answerConfirm("Return");
    });
    assert.deepEqual(deleted, { type: "success", text: "Success to Delete Group" });
    assert.equal(await groupNamed("E2E Fleet renamed"), undefined);
    await rowShown(session, "E2E Fleet renamed", false);
  });

  const userWith = async (email) => (await api.get("/api/v1/users")).find((user) => user.email === email);

  test("users: the password rule, create, edit twice and delete", async () => {
    await openScreen(session, "/dashboard/user");
    await rowShown(session, ADMIN.email);
    const before = (await api.get("/api/v1/users")).length;
    const email = "e2e.driver@vrelkorden.example";

    await openFormWith(session, button("Tambah"), "#add-user-name");
    await typeInto(session, "#add-user-name", "E2E Driver");
    await typeInto(session, "#add-user-email", email);
    await typeInto(session, "#add-user-phone", "0812000001");
    await typeInto(session, "#add-user-password", "lettersonly");
    const refused = await toastOf(session, () => clickWhenShown(session, dialogButton("Add User")));
    assert.deepEqual(refused, { type: "error", text: PASSWORD_RULE });
    assert.equal((await api.get("/api/v1/users")).length, before);
    assert.equal(await valueOf(session, "#add-user-name"), "E2E Driver");

    await typeInto(session, "#add-user-password", "letters4and2digits");
    const sent = Date.now();
    const created = await toastOf(session, () => clickWhenShown(session, dialogButton("Add User")));
    assert.deepEqual(created, { type: "success", text: "Success create User" });
    const stored = await userWith(email);
    assert.equal(stored.name, "E2E Driver");
    assert.equal(stored.phone, "0812000001");
    // A calendar year on, as an instant: the host runs seven hours east of UTC, and the
    // expiry must not be shifted by that.
    const yearOn = new Date(sent);
    yearOn.setUTCFullYear(yearOn.getUTCFullYear() + 1);
    const shift = Date.parse(stored.expirationTime) - yearOn.getTime();
    assert.ok(shift >= 0 && shift < 60_000, `${stored.expirationTime} is ${shift} ms after a year on`);

    // Two edits of the same account: the second starts from what the first saved.
    await rowShown(session, email);
    await openFormWith(session, rowButton(email, "Edit"), "#edit-user-phone");
    await fieldHolds(session, "#edit-user-phone", "0812000001");
    await typeInto(session, "#edit-user-phone", "0812999999");
    const first = await toastOf(session, () => clickWhenShown(session, dialogButton("Update User")));
    assert.deepEqual(first, { type: "success", text: "Success Update User" });
    assert.equal((await userWith(email)).phone, "0812999999");
    await closedForm(session, "#edit-user-name");

    await openFormWith(session, rowButton(email, "Edit"), "#edit-user-phone");
    await fieldHolds(session, "#edit-user-phone", "0812999999");
    await typeInto(session, "#edit-user-name", "E2E Driver Two");
    const second = await toastOf(session, () => clickWhenShown(session, dialogButton("Update User")));
    assert.deepEqual(second, { type: "success", text: "Success Update User" });
    const twice = await userWith(email);
    assert.equal(twice.name, "E2E Driver Two");
    assert.equal(twice.phone, "0812999999");

    await rowShown(session, "E2E Driver Two");
    const deleted = await toastOf(session, async () => {
      await rowAction(session, email, "Delete");
      await answerConfirm("Return");
    });
    assert.deepEqual(deleted, { type: "success", text: "Success to Delete User" });
    assert.equal(await userWith(email), undefined);
  });

  test("a user without administration rights has no Users screen", async () => {
    await openScreen(session, "/dashboard");
    await clickWhenShown(session, "button[aria-label='User menu']");
    await clickWhenShown(session, button("Sign out"));
    await waitForPath(session, "/login");
    await waitFor("the sign-in form", () => session.find("#email"));
    await signInAs(session, OPERATOR.email, OPERATOR.password);

    assert.deepEqual(await menuEntries(session), ["Dashboard", "Device", "Logout"]);
    await clickWhenShown(session, button("Close menu"));
    await openScreen(session, "/dashboard/user");
    await waitFor("the layout to stay with an empty content area", async () =>
      session.execute(`const main = document.querySelector("main");
        return main !== null && main.childElementCount === 0 && document.querySelector("button[aria-label='User menu']") !== null`));
    assert.equal(await session.execute(`return document.body.textContent.includes("Not Found")`), false);
  });
});
