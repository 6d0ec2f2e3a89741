// What a person meets with a mouse and keys in the 1024 × 768 main window: the history
// export's calendars open visible and take clicks on their days, typed dates stay as typed
// and set the range, every form's footer stays in its box and on screen however many
// attribute rows it holds, and long names leave the row's buttons on screen. What is drawn
// is checked with the page's own hit test (document.elementFromPoint), not only by values.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { ADMIN, BACKEND } from "../lib/backend.mjs";
import { saveAs } from "../lib/dialogs.mjs";
import { freshHome, saveScreenshot } from "../lib/host.mjs";
import {
  button,
  clickWhenShown,
  closedForm,
  dialogButton,
  openFormWith,
  openScreen,
  rowButton,
  toastOf,
  typeInto,
} from "../lib/page.mjs";
import { startSignedIn, stopSignedIn } from "../lib/signed-in.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
const element = (id) => ({ [ELEMENT]: id });
const KEY = { ctrl: "\uE009", release: "\uE000", backspace: "\uE003", enter: "\uE007" };

// The demo's newest record is at 20:00 today; the records go back from there.
const newest = new Date();
newest.setHours(20, 0, 0, 0);
const dayText = (day) => [day.getFullYear(), day.getMonth() + 1, day.getDate()].map((n) => String(n).padStart(2, "0")).join("-");

/**
 * Whether what is drawn at an element's middle is that element (or inside it), and where it
 * lies against the window.
 */
const drawnAt = (session, id) =>
  session.execute(
    `const el = arguments[0];
     const r = el.getBoundingClientRect();
     const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, hit: hit !== null && el.contains(hit),
              onScreen: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight };`,
    [element(id)],
  );

/** The open modal's box, body and footer buttons, as drawn. */
const modalGeometry = (session, buttons) =>
  session.execute(
    `const dialog = Array.from(document.querySelectorAll("[role=dialog]")).at(-1);
     const box = dialog.matches('[class*="max-h-"]') ? dialog : dialog.querySelector('[class*="max-h-"]');
     const rect = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
     const body = box.querySelector('[class*="overflow-auto"]');
     const found = Array.from(box.querySelectorAll("button"));
     const footer = arguments[0].map((text) => {
       const b = found.find((candidate) => candidate.textContent.replace(/\\u00a0/g, " ").trim() === text);
       if (!b) return { text, missing: true };
       const r = b.getBoundingClientRect();
       const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
       return { text, ...rect(b), hit: hit !== null && b.contains(hit) };
     });
     return { window: { width: innerWidth, height: innerHeight }, box: rect(box),
              body: body && { ...rect(body), scrolls: body.scrollHeight > body.clientHeight + 1 },
              rows: box.querySelectorAll("input[name=attributes]").length, footer };`,
    [buttons],
  );

function assertFits(geometry, what) {
  const { box, footer } = geometry;
  assert.deepEqual(geometry.window, { width: 1024, height: 768 }, "the main window's size");
  assert.ok(box.top >= 0 && box.bottom <= geometry.window.height, `${what}: the box ${JSON.stringify(box)} lies in the window`);
  for (const b of footer) {
    assert.ok(!b.missing, `${what}: the button ${b.text} is there`);
    const inside = b.top >= box.top && b.bottom <= box.bottom && b.left >= box.left && b.right <= box.right;
    assert.ok(inside, `${what}: ${b.text} ${JSON.stringify(b)} lies inside the box ${JSON.stringify(box)}`);
    assert.ok(b.bottom <= geometry.window.height && b.right <= geometry.window.width, `${what}: ${b.text} is on screen`);
    assert.ok(b.hit, `${what}: ${b.text} is what is drawn where it lies`);
  }
  if (geometry.body) {
    assert.ok(geometry.body.bottom <= box.bottom + 0.5, `${what}: the body ends inside the box`);
  }
}

/** Clicks the editor's buttons until the open modal holds this many attribute rows. */
async function attributeRows(session, count) {
  for (;;) {
    const rows = await session.execute(`return document.querySelectorAll("[role=dialog] input[name=attributes]").length`);
    if (rows === count) return;
    if (rows < count) await clickWhenShown(session, dialogButton("Add Attribute"));
    else await clickWhenShown(session, "//*[@role='dialog']//button[.//img[@alt='Delete']]");
    await waitFor("the rows to change", async () =>
      (await session.execute(`return document.querySelectorAll("[role=dialog] input[name=attributes]").length`)) !== rows);
  }
}

/** Types a key into every attribute row of the open modal, a0, a1, …, with a long value. */
async function fillAttributes(session, value) {
  const keys = await session.findAll("[role=dialog] input[name=attributes]");
  const values = await session.findAll("[role=dialog] input[name=attribute_value]");
  for (const [i, key] of keys.entries()) {
    await session.execute(`arguments[0].scrollIntoView({ block: "center" })`, [element(key)]);
    await session.type(key, `a${i}`);
    await session.type(values[i], `${value}${i}`);
  }
}

/** Checks the open modal at 0 and at 20 attribute rows (or as it is, when it has no editor), with screenshots. */
async function checkModal(session, name, buttons, { editor = true } = {}) {
  const counts = editor ? [0, 20] : [null];
  for (const count of counts) {
    if (count !== null) await attributeRows(session, count);
    const geometry = await modalGeometry(session, buttons);
    await saveScreenshot(session, `modal-${name}${count === null ? "" : `-${count}-rows`}.png`);
    assertFits(geometry, `${name}${count === null ? "" : ` with ${count} rows`}`);
    if (count === 20) assert.ok(geometry.body.scrolls, `${name}: the body scrolls inside the box`);
  }
}

/** Waits for an edit form to show its record: the name it was opened for and its 20 attribute rows. */
async function loadedEditForm(session, nameField, name) {
  await waitFor("the edit form's record and its 20 rows", () => session.execute(
    `const field = document.querySelector(arguments[0]);
     return field !== null && field.value.trim() === arguments[1].trim() &&
       document.querySelectorAll("[role=dialog] input[name=attributes]").length === 20;`, [nameField, name]));
}

/** The Edit and Delete buttons of the row showing this text are drawn on screen, and nothing scrolls sideways. */
async function assertRowActionsShown(session, text, what) {
  for (const action of ["Edit", "Delete"]) {
    // The table may draw its rows anew while it is looked at (a reply after the first), which
    // makes a button found a moment ago stale: look it up again until one holds still.
    const drawn = await waitFor(`${what}: the row's ${action}`, async () => {
      const id = await session.find(rowButton(text, action));
      await session.execute(`arguments[0].scrollIntoView({ block: "center" })`, [element(id)]);
      return drawnAt(session, id);
    });
    assert.ok(drawn.onScreen && drawn.hit, `${what}: ${action} ${JSON.stringify(drawn)} is drawn on screen`);
  }
  const sideways = await session.execute(
    `return Array.from(document.querySelectorAll("main .overflow-x-auto"), (el) => el.scrollWidth - el.clientWidth)
       .concat(document.documentElement.scrollWidth - innerWidth);`);
  assert.ok(sideways.every((extra) => extra <= 1), `${what}: nothing scrolls sideways (${sideways})`);
  const cell = await session.execute(
    `const span = Array.from(document.querySelectorAll("main td span[title]")).find((s) => s.textContent === arguments[0]);
     return span ? { title: span.title, cut: span.scrollWidth > span.clientWidth } : null;`, [text]);
  assert.deepEqual(cell, { title: text, cut: true }, `${what}: the long text is cut and whole in its tooltip`);
}

describe("inputs as a person uses them", { skip: !BACKEND && "no backend built" }, () => {
  const env = freshHome();
  const downloads = path.join(env.HOME, "Downloads");
  let app;
  let api;
  let session;

  before(async () => {
    mkdirSync(downloads, { recursive: true });
    app = await startSignedIn(env, ADMIN, { devices: 3, newest });
    ({ api, session } = app);
  });
  after(async () => {
    if (app) await stopSignedIn(app);
  });

  // The popup of a date field's calendar, and what it draws.
  const calendarOf = (field) =>
    session.execute(
      `const popup = document.querySelector(arguments[0]).parentElement.querySelector(":scope > div");
       const style = getComputedStyle(popup);
       return { shown: style.display !== "none", opacity: Number(style.opacity), text: popup.textContent };`,
      [field],
    );

  async function openCalendar(field) {
    await clickWhenShown(session, field);
    return waitFor(`the calendar of ${field} drawn opaque`, async () => {
      const calendar = await calendarOf(field);
      return calendar.shown && calendar.opacity === 1 ? calendar : null;
    });
  }

  // The day's button in the open calendar, which shows the month of a week ago.
  async function dayButton(field, day) {
    const id = await session.execute(
      `const [field, date, sameMonth] = arguments;
       const popup = document.querySelector(field).parentElement.querySelector(":scope > div");
       const grid = Array.from(popup.querySelectorAll(".grid-cols-7")).find((g) => g.querySelector("button"));
       const days = Array.from(grid.querySelectorAll("button"));
       const current = days.filter((b) => !b.classList.contains("text-gray-400"));
       const lastCurrent = days.indexOf(current.at(-1));
       const candidates = sameMonth ? current : days.slice(lastCurrent + 1);
       return candidates.find((b) => b.textContent.trim() === String(date) && !b.disabled) ?? null;`,
      [field, day.getDate(), day.getMonth() === weekAgo().getMonth()],
    );
    assert.ok(id, `a button for day ${day.getDate()} in the calendar`);
    return id[ELEMENT];
  }

  const weekAgo = () => new Date(Date.now() - 7 * 24 * 3600 * 1000);

  // A click on the modal's heading, away from the fields, closes an open calendar.
  async function closeCalendars() {
    await clickWhenShown(session, "//*[@role='dialog']//h3[normalize-space()='History Device']");
    await waitFor("the calendars to close", async () =>
      !(await calendarOf("#startDate")).shown && !(await calendarOf("#endDate")).shown);
  }

  async function openHistory() {
    if (await session.execute(`return document.querySelector("#exportProcess") !== null`)) {
      await clickWhenShown(session, `[role=dialog] button[aria-label=Close]`);
      await closedForm(session, "#exportProcess");
    }
    await openScreen(session, "/dashboard");
    const [device] = (await api.get("/api/v1/devices")).filter((d) => d.latestData);
    await typeInto(session, "#select-device", device.uniqueId);
    await session.type(await session.find("#select-device"), KEY.enter);
    await openFormWith(session, button("History"), "#myTable");
    await waitFor("the history's first page", async () =>
      (await session.execute(`return document.querySelectorAll("#myTable tbody tr").length`)) > 0, { timeout: 20000 });
    return device;
  }

  /** The device's stored records received within [start, end], newest first. */
  async function storedWithin(uniqueId, start, end) {
    const found = [];
    for (let page = 1; ; page++) {
      const list = await api.get(`/api/v1/devices_data/${uniqueId}?page=${page}`);
      found.push(...list.filter((r) => Date.parse(r.recvServerTime) >= start && Date.parse(r.recvServerTime) <= end));
      if (list.length < 100 || Date.parse(list.at(-1).recvServerTime) < start) return found;
    }
  }

  // The export's requests from now on: each with its range, as the page sent them.
  async function recordExports() {
    await session.execute(`
      if (!window.__vkExports) {
        window.__vkExports = [];
        const shell = window.__VK_SHELL__;
        const invoke = shell.invoke.bind(shell);
        shell.invoke = (name, args) => {
          if (name === "plugin:dialog|save" || (name === "get_single_latest_data" && args && "start_date" in args)) {
            window.__vkExports.push({ name, start: args?.start_date, end: args?.end_date });
          }
          return invoke(name, args);
        };
      }
      window.__vkExports.length = 0;`);
    return () => session.execute("return window.__vkExports");
  }

  async function setTime(selector, value) {
    await session.execute(
      `const input = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
      [selector, value],
    );
  }

  test("the export's calendars open opaque on a click and take clicks on their drawn days; the export holds the picked range", async () => {
    const device = await openHistory();
    await clickWhenShown(session, dialogButton("Export Data"));
    const exports = await recordExports();

    const first = weekAgo();
    const calendar = await openCalendar("#startDate");
    assert.equal(calendar.opacity, 1);
    await saveScreenshot(session, "export-calendar-open.png");
    const startDay = await dayButton("#startDate", first);
    const drawn = await drawnAt(session, startDay);
    assert.ok(drawn.hit && drawn.onScreen, `the day button is drawn where it lies: ${JSON.stringify(drawn)}`);
    await session.click(startDay);
    await waitFor("the picked start day in its field", async () =>
      (await session.execute(`return document.querySelector("#startDate").value`)) === dayText(first));
    // The calendar closes after a pick, and "Proceed" is what is drawn under the pointer again.
    await waitFor("the start calendar to close", async () => !(await calendarOf("#startDate")).shown);
    const proceed = await drawnAt(session, await session.find(dialogButton("Proceed")));
    assert.ok(proceed.hit, "Proceed is not covered by a closed calendar");

    const today = new Date(newest);
    await openCalendar("#endDate");
    const endDay = await dayButton("#endDate", today);
    assert.ok((await drawnAt(session, endDay)).hit, "the end day button is drawn where it lies");
    await saveScreenshot(session, "export-calendar-end-open.png");
    await session.click(endDay);
    await waitFor("the picked end day in its field", async () =>
      (await session.execute(`return document.querySelector("#endDate").value`)) === dayText(today));

    await setTime("#startTime", "00:00");
    await setTime("#endTime", "23:59");
    const file = path.join(downloads, "calendar-range.csv");
    const toast = await toastOf(session, async () => {
      await clickWhenShown(session, dialogButton("Proceed"));
      await saveAs("Save File", file);
    });
    assert.deepEqual(toast, { type: "success", text: `Success to save File: ${file}` });
    const [request] = await exports();
    assert.match(request.start, new RegExp(`^${dayText(first)}T00:00:00`));
    assert.match(request.end, new RegExp(`^${dayText(today)}T23:59:59`));
    const start = new Date(first).setHours(0, 0, 0, 0);
    const end = new Date(today).setHours(23, 59, 59, 999);
    const expected = await storedWithin(device.uniqueId, start, end);
    assert.equal(readFileSync(file, "utf8").split("\n").length - 1, expected.length);
    await saveScreenshot(session, "export-calendar-picked.png");
    await clickWhenShown(session, `[role=dialog] button[aria-label=Close]`);
    await closedForm(session, "#exportProcess");
  });

  test("a date typed key by key stays as typed and sets the range; a cleared or partial date exports nothing", async () => {
    const device = await openHistory();
    if (await session.execute(`return document.querySelector("#exportProcess").classList.contains("hidden")`)) {
      await clickWhenShown(session, dialogButton("Export Data"));
    }
    const exports = await recordExports();
    const fieldValue = (selector) => session.execute("return document.querySelector(arguments[0]).value", [selector]);
    const clearByKeys = async (selector) => {
      const field = await session.find(selector);
      await session.click(field);
      await session.type(field, `${KEY.ctrl}a${KEY.release}${KEY.backspace}`);
      await waitFor(`${selector} to be empty`, async () => (await fieldValue(selector)) === "");
    };

    const today = dayText(newest);
    for (const selector of ["#startDate", "#endDate"]) {
      await clearByKeys(selector);
      const field = await session.find(selector);
      for (let typed = 1; typed <= today.length; typed++) {
        await session.type(field, today[typed - 1]);
        assert.equal(await fieldValue(selector), today.slice(0, typed), `${selector} after ${typed} keys`);
      }
    }
    await saveScreenshot(session, "export-typed-dates.png");
    await closeCalendars();
    await setTime("#startTime", "08:00");
    await setTime("#endTime", "10:00");

    // Cleared, then partly typed: the form refuses the field, and asks for no file.
    await clearByKeys("#startDate");
    await closeCalendars();
    await clickWhenShown(session, dialogButton("Proceed"));
    await waitFor("the cleared start date refused", async () =>
      session.execute(`return document.querySelector("#startDate").matches(":invalid")`));
    await session.type(await session.find("#startDate"), today.slice(0, 7));
    await closeCalendars();
    await clickWhenShown(session, dialogButton("Proceed"));
    await waitFor("the partial start date refused", async () =>
      session.execute(`const f = document.querySelector("#startDate"); return f.matches(":invalid") && f.validationMessage !== "";`));
    await saveScreenshot(session, "export-partial-date-refused.png");

    // Typed whole again: the export runs, and nothing ran before it.
    await session.type(await session.find("#startDate"), today.slice(7));
    assert.equal(await fieldValue("#startDate"), today);
    await closeCalendars();
    const file = path.join(downloads, "typed-range.csv");
    const toast = await toastOf(session, async () => {
      await clickWhenShown(session, dialogButton("Proceed"));
      await saveAs("Save File", file);
    });
    assert.deepEqual(toast, { type: "success", text: `Success to save File: ${file}` });
    const sent = await exports();
    assert.equal(sent.filter((call) => call.name === "plugin:dialog|save").length, 1, JSON.stringify(sent));
    const pages = sent.filter((call) => call.name === "get_single_latest_data");
    assert.ok(pages.length > 0 && pages.every((call) => call.start.startsWith(`${today}T08:00:00`)), JSON.stringify(pages));
    const start = new Date(newest).setHours(8, 0, 0, 0);
    const end = new Date(newest).setHours(10, 0, 59, 999);
    const expected = await storedWithin(device.uniqueId, start, end);
    assert.ok(expected.length > 0);
    assert.equal(readFileSync(file, "utf8").split("\n").length - 1, expected.length);
    await clickWhenShown(session, `[role=dialog] button[aria-label=Close]`);
    await closedForm(session, "#exportProcess");
  });

  test("the history modal's body scrolls inside its box", async () => {
    await openHistory();
    if (await session.execute(`return document.querySelector("#exportProcess").classList.contains("hidden")`)) {
      await clickWhenShown(session, dialogButton("Export Data"));
    }
    const geometry = await modalGeometry(session, []);
    assertFits(geometry, "History Device");
    assert.ok(geometry.body.scrolls, "the history's body scrolls");
    await saveScreenshot(session, "modal-history.png");
    await clickWhenShown(session, `[role=dialog] button[aria-label=Close]`);
    await closedForm(session, "#exportProcess");
  });

  test("devices: a long name and unique ID leave the row's buttons on screen, and Add and Edit Device fit the window from 0 to 20 attribute rows", async () => {
    // Without a blank, so the browser cannot wrap it.
    const longName = `E2E-${"LongDeviceName".repeat(15)}`.slice(0, 200);
    const longId = `8600${"1234567890".repeat(6)}`;
    const attributes = Object.fromEntries(Array.from({ length: 20 }, (_, i) => [`a${i}`, `${"a long attribute value ".repeat(4)}${i}`]));
    await api.post("/api/v1/devices", {
      name: longName, uniqueId: longId, status: "offline", disabled: false, lastUpdate: new Date().toISOString(),
      phone: "", model: "", contact: "", category: "", middlewares: [], attributes,
    });
    await openScreen(session, "/dashboard/device");
    await waitFor("the long-named device's row", () => session.find(rowButton(longName, "Edit")), { timeout: 20000 });
    await saveScreenshot(session, "devices-long-name.png");
    await assertRowActionsShown(session, longName, "devices");
    await assertRowActionsShown(session, longId, "devices");

    await openFormWith(session, button("Tambah"), "[role=dialog] input[name=name]");
    await checkModal(session, "add-device", ["Register new Device", "Cancel"]);
    await clickWhenShown(session, dialogButton("Cancel"));
    await closedForm(session, "[role=dialog] input[name=name]");

    await openFormWith(session, rowButton(longName, "Edit"), "[role=dialog] input[name=name]");
    await loadedEditForm(session, "[role=dialog] input[name=name]", longName);
    const loaded = await modalGeometry(session, ["Save Device", "Cancel"]);
    await saveScreenshot(session, "modal-edit-device-20-rows.png");
    assertFits(loaded, "Edit Device with 20 rows");
    await attributeRows(session, 0);
    assertFits(await modalGeometry(session, ["Save Device", "Cancel"]), "Edit Device with 0 rows");
    await saveScreenshot(session, "modal-edit-device-0-rows.png");
    await clickWhenShown(session, dialogButton("Cancel"));
    await closedForm(session, "[role=dialog] input[name=name]");
  });

  test("users: Add and Edit User fit the window from 0 to 20 attribute rows, and a long name and e-mail leave the row's buttons on screen", async () => {
    await openScreen(session, "/dashboard/user");
    await openFormWith(session, button("Tambah"), "#add-user-name");
    await checkModal(session, "add-user", ["Add User", "Decline"]);
    const name = `E2E ${"Long user name ".repeat(14)}`.slice(0, 200);
    const email = `${"long.mailbox.".repeat(4)}e2e@${"sub.".repeat(8)}vrelkorden.example`;
    await typeInto(session, "#add-user-name", name);
    await typeInto(session, "#add-user-email", email);
    await typeInto(session, "#add-user-password", "e2e-pass-1234");
    await fillAttributes(session, "value ");
    const created = await toastOf(session, () => clickWhenShown(session, dialogButton("Add User")));
    assert.deepEqual(created, { type: "success", text: "Success create User" });
    const stored = (await api.get("/api/v1/users")).find((user) => user.email === email);
    assert.equal(Object.keys(stored.attributes).length, 20);
    await closedForm(session, "#add-user-name");

    await waitFor("the long-named user's row", () => session.find(rowButton(name, "Edit")), { timeout: 20000 });
    await saveScreenshot(session, "users-long-name.png");
    await assertRowActionsShown(session, name, "users");
    await assertRowActionsShown(session, email, "users");

    await openFormWith(session, rowButton(name, "Edit"), "#edit-user-name");
    await loadedEditForm(session, "#edit-user-name", name);
    assertFits(await modalGeometry(session, ["Update User", "Decline"]), "Edit User with 20 rows");
    await saveScreenshot(session, "modal-edit-user-20-rows.png");
    await attributeRows(session, 0);
    assertFits(await modalGeometry(session, ["Update User", "Decline"]), "Edit User with 0 rows");
    await clickWhenShown(session, dialogButton("Decline"));
    await closedForm(session, "#edit-user-name");
  });

  test("groups and the change of password: the footers stay in their boxes, and a long group name leaves the row's buttons on screen", async () => {
    await openScreen(session, "/dashboard/group");
    await openFormWith(session, button("Tambah"), "#add-group-name");
    await checkModal(session, "add-group", ["Create Group", "Cancel"]);
    const name = `E2E-${"LongGroupName".repeat(16)}`.slice(0, 200);
    await typeInto(session, "#add-group-name", name);
    await fillAttributes(session, "value ");
    const created = await toastOf(session, () => clickWhenShown(session, dialogButton("Create Group")));
    assert.deepEqual(created, { type: "success", text: "Success create Group" });
    await closedForm(session, "#add-group-name");
    await waitFor("the long-named group's row", () => session.find(rowButton(name, "Edit")), { timeout: 20000 });
    await assertRowActionsShown(session, name, "groups");
    await saveScreenshot(session, "groups-long-name.png");

    await openFormWith(session, rowButton(name, "Edit"), "#edit-group-name");
    await loadedEditForm(session, "#edit-group-name", name);
    assertFits(await modalGeometry(session, ["Edit Group", "Cancel"]), "Edit Group with 20 rows");
    await saveScreenshot(session, "modal-edit-group-20-rows.png");
    await clickWhenShown(session, dialogButton("Cancel"));
    await closedForm(session, "#edit-group-name");

    await clickWhenShown(session, "button[aria-label='User menu']");
    await clickWhenShown(session, button("Change Password"));
    await waitFor("the password form", () => session.find("#CHANGE_PASSWORD_MODAL-old-password"));
    await checkModal(session, "change-password", ["Save Password", "Cancel"], { editor: false });
    await clickWhenShown(session, dialogButton("Cancel"));
    await closedForm(session, "#CHANGE_PASSWORD_MODAL-old-password");
  });
});
