// Saves as a person makes them, read back from the backend's own API: a double-click on a
// save while the backend is held back for a second saves once, with the button busy
// meanwhile; an edit of a disabled device and of an account with limits changes only what
// was edited.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { ADMIN, BACKEND } from "../lib/backend.mjs";
import { freshHome, saveScreenshot } from "../lib/host.mjs";
import {
  button,
  clickWhenShown,
  closedForm,
  dialogButton,
  openFormWith,
  openScreen,
  reloadOf,
  rowButton,
  rowsBecome,
  shownMainWindow,
  toastOf,
  toastsSeen,
  typeInto,
} from "../lib/page.mjs";
import { startSignedIn, stopSignedIn } from "../lib/signed-in.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const dialog = (selector = "") => `[role=dialog] ${selector}`.trim();

// A real double-click of the pointer on the element's centre, as two presses in a row.
async function doubleClick(session, selector) {
  const element = await session.find(selector);
  await session.execute(`arguments[0].scrollIntoView({ block: "center" })`, [{ [ELEMENT]: element }]);
  const press = [{ type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }];
  await session.request("POST", "/actions", {
    actions: [{
      type: "pointer",
      id: "mouse",
      parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: { [ELEMENT]: element }, x: 0, y: 0 }, ...press, ...press],
    }],
  });
  await session.request("DELETE", "/actions");
}

/** Whether the button at this XPath takes no click and says it is busy. */
const isBusy = (session, xpath) =>
  session.execute(`const b = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    return b !== null && b.disabled && b.getAttribute("aria-busy") === "true" && b.querySelector("[role=status], svg") !== null;`, [xpath]);

describe("saves against the backend as a person makes them", { skip: !BACKEND && "no backend built" }, () => {
  const env = freshHome();
  let app;
  let api;
  let session;

  before(async () => {
    app = await startSignedIn(env, ADMIN, { devices: 3 });
    ({ api, session } = app);
  });
  after(async () => {
    if (app) {
      try {
        process.kill(app.backend.pid, "SIGCONT");
      } catch {
        // Already running or gone.
      }
      await stopSignedIn(app);
    }
  });

  /**
   * Double-clicks a save while the backend is stopped for a second, checks that the button
   * is busy meanwhile (and keeps a picture of it), then lets the backend go on.
   */
  async function doubleClickHeld(xpath, picture) {
    process.kill(app.backend.pid, "SIGSTOP");
    try {
      await doubleClick(session, xpath);
      await waitFor(`${xpath} to be busy`, () => isBusy(session, xpath));
      // The picture shows what is painted: wait for the next frames to be drawn.
      await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
      await saveScreenshot(session, picture);
      await pause(1000);
      assert.ok(await isBusy(session, xpath), "the button stays busy while the reply is held back");
    } finally {
      process.kill(app.backend.pid, "SIGCONT");
    }
  }

  const errorToasts = async () => (await toastsSeen(session)).filter((toast) => toast.type === "error");

  test("a double-click on 'Create Group' and on 'Add User' while the backend is held saves once", async () => {
    await openScreen(session, "/dashboard/group");
    await rowsBecome(session, "the demo groups", (rows) => rows.length > 0);
    await openFormWith(session, button("Tambah"), "#add-group-name");
    await typeInto(session, "#add-group-name", "E2E Once");
    const created = await toastOf(session, () => doubleClickHeld(dialogButton("Create Group"), "edits-create-group-busy.png"));
    assert.deepEqual(created, { type: "success", text: "Success create Group" });
    // The list loads again after the creation; a second creation would have been sent before it.
    await rowsBecome(session, "the new group", (rows) => rows.some((row) => row.includes("E2E Once")));
    assert.equal((await api.get("/api/v1/groups")).filter((group) => group.name === "E2E Once").length, 1);

    await openScreen(session, "/dashboard/user");
    await rowsBecome(session, "the accounts", (rows) => rows.some((row) => row.includes(ADMIN.email)));
    const email = "e2e.once@vrelkorden.example";
    await openFormWith(session, button("Tambah"), "#add-user-name");
    await typeInto(session, "#add-user-name", "E2E Once");
    await typeInto(session, "#add-user-email", email);
    await typeInto(session, "#add-user-password", "once4and2digits");
    const added = await toastOf(session, () => doubleClickHeld(dialogButton("Add User"), "edits-add-user-busy.png"));
    assert.deepEqual(added, { type: "success", text: "Success create User" });
    await rowsBecome(session, "the new account", (rows) => rows.some((row) => row.includes(email)));
    assert.equal((await api.get("/api/v1/users")).filter((user) => user.email === email).length, 1);
    assert.deepEqual(await errorToasts(), []);
  });

  test("a double-click on 'Register new Device' while the backend is held registers once", async () => {
    await openScreen(session, "/dashboard/device");
    await rowsBecome(session, "the demo devices", (rows) => rows.length === 3);
    const uniqueId = "860000000000881";
    await openFormWith(session, button("Tambah"), dialog("input[name=name]"));
    await typeInto(session, dialog("input[name=name]"), "E2E Once");
    await typeInto(session, dialog("input[name=uniqueId]"), uniqueId);
    const registered = await reloadOf(session, () =>
      toastOf(session, () => doubleClickHeld(dialogButton("Register new Device"), "edits-register-device-busy.png")));
    assert.deepEqual(registered, { type: "success", text: "Success create new Device" });
    assert.equal((await api.get(`/api/v1/devices?uniqueId=${uniqueId}`)).length, 1);
    await shownMainWindow(session);
    assert.deepEqual(await errorToasts(), []);
  });

  test("editing a disabled device keeps it disabled, its registration date, and saves no middleware as none", async () => {
    const uniqueId = "860000000000882";
    const registrationDate = "2024-02-03T04:05:06Z";
    await api.post("/api/v1/devices", {
      name: "E2E Parked", uniqueId, status: "offline", disabled: true, lastUpdate: "2024-02-03T04:05:06Z",
      phone: "0811000882", model: "T1", contact: "Ann", category: "truck", registrationDate,
      middlewares: ["geofence"], attributes: { route: "north" },
    });
    await openScreen(session, "/dashboard/device");
    await typeInto(session, "#search", uniqueId);
    await rowsBecome(session, "the parked device", (rows) => rows.length === 1 && rows[0][1] === uniqueId);
    await openFormWith(session, rowButton(uniqueId, "Edit"), dialog("input[name=name]"));
    await waitFor("the stored phone and middleware", async () =>
      session.execute(`return document.querySelector("[role=dialog] input[name=phone]")?.value === "0811000882" &&
        document.querySelector("[role=dialog] [aria-label='Remove geofence']") !== null`));
    await typeInto(session, dialog("input[name=phone]"), "0811999882");
    await clickWhenShown(session, dialog("[aria-label='Remove geofence']"));
    await saveScreenshot(session, "edits-disabled-device-form.png");
    const saved = await toastOf(session, () => clickWhenShown(session, dialogButton("Save Device")));
    assert.deepEqual(saved, { type: "success", text: "Success Update Device" });
    await closedForm(session, dialog("input[name=name]"));

    const [stored] = await api.get(`/api/v1/devices?uniqueId=${uniqueId}`);
    assert.equal(stored.phone, "0811999882");
    assert.equal(stored.disabled, true);
    assert.equal(Date.parse(stored.registrationDate), Date.parse(registrationDate));
    assert.deepEqual(stored.middlewares, []);
    assert.deepEqual(stored.attributes, { route: "north" });
    assert.ok(Date.parse(stored.lastUpdate) > Date.parse("2025-01-01T00:00:00Z"), `lastUpdate ${stored.lastUpdate} is the save's`);

    // Opened again, the form shows no blank middleware chip.
    await openFormWith(session, rowButton(uniqueId, "Edit"), dialog("input[name=name]"));
    await waitFor("the saved phone", async () =>
      session.execute(`return document.querySelector("[role=dialog] input[name=phone]")?.value === "0811999882"`));
    assert.equal(await session.execute(`return document.querySelectorAll("[role=dialog] [aria-label^='Remove ']").length`), 0);
    await saveScreenshot(session, "edits-disabled-device-reopened.png");
    await clickWhenShown(session, dialogButton("Cancel"));
    await closedForm(session, dialog("input[name=name]"));
  });

  test("editing an account's phone keeps its limits and settings", async () => {
    const email = "e2e.limited@vrelkorden.example";
    const limits = {
      readonly: true, map: "osm", latitude: -6.25, longitude: 106.85, zoom: 9, twelveHourFormat: true,
      coordinateFormat: "dms", disabled: false, expirationTime: "2031-05-06T07:08:09Z", deviceLimit: 5, userLimit: 2,
      deviceReadOnly: true, limitCommands: true, fixedEmail: true, poiLayer: "fuel-stations",
    };
    await api.post("/api/v1/users", {
      name: "E2E Limited", email, phone: "0812000883", administrator: false, password: "limited4and2digits",
      attributes: { shift: "night" }, ...limits,
    });
    await openScreen(session, "/dashboard/user");
    await rowsBecome(session, "the limited account", (rows) => rows.some((row) => row.includes(email)));
    await openFormWith(session, rowButton(email, "Edit"), "#edit-user-phone");
    await waitFor("the stored phone", async () =>
      (await session.execute(`return document.querySelector("#edit-user-phone")?.value`)) === "0812000883");
    await typeInto(session, "#edit-user-phone", "0812999883");
    const saved = await toastOf(session, () => clickWhenShown(session, dialogButton("Update User")));
    assert.deepEqual(saved, { type: "success", text: "Success Update User" });
    await closedForm(session, "#edit-user-name");

    const stored = (await api.get("/api/v1/users")).find((user) => user.email === email);
    assert.equal(stored.phone, "0812999883");
    const { expirationTime, ...rest } = limits;
    for (const [field, value] of Object.entries(rest)) assert.deepEqual(stored[field], value, field);
    assert.equal(Date.parse(stored.expirationTime), Date.parse(expirationTime));
    assert.deepEqual(stored.attributes, { shift: "night" });
    await saveScreenshot(session, "edits-limited-user-saved.png");
  });
});
