// What the screens show while a load is under way, after one failed, and when there is
// nothing to show, against the test's own backend: held back with SIGSTOP, or stopped and
// started again on the same database.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { ADMIN, BACKEND } from "../lib/backend.mjs";
import { freshHome, saveScreenshot } from "../lib/host.mjs";
import {
  button, clickWhenShown, countCalls, dialogButton, openFormWith, openScreen, rowButton, rowsBecome, tableRows, toastsSeen,
  typeInto, watchToasts,
} from "../lib/page.mjs";
import { startSignedIn, stopSignedIn } from "../lib/signed-in.mjs";
import { waitFor } from "../lib/webdriver.mjs";

const ESCAPE = "\uE00C";
const ENTER = "\uE007";
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Twelve devices: every tenth of the demo fleet never reported.
const FLEET = 12;

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/** Presses Escape as a person does: into whatever has the focus, which stays where it is. */
async function pressEscape(session) {
  const active = await session.execute("return document.activeElement");
  await session.type(active[ELEMENT], ESCAPE);
}

/** A press of the mouse's button in the middle of where an element is drawn, as a person makes it. */
async function pressAt(session, selector) {
  const { x, y } = await session.execute(
    `const e = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     const box = e.getBoundingClientRect();
     return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
    [selector],
  );
  await session.request("POST", "/actions", {
    actions: [{
      type: "pointer", id: "mouse", parameters: { pointerType: "mouse" },
      actions: [{ type: "pointerMove", origin: "viewport", x, y },
        { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }],
    }],
  });
  await session.request("DELETE", "/actions");
}

/** A picture of what is painted: the next frames are drawn first. */
async function picture(session, name) {
  await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
  await saveScreenshot(session, name);
}

// The devices chosen on the dashboard: their records are at hand from then on.
const chosenOnDashboard = new Set();

async function chooseDevice(session, uniqueId) {
  chosenOnDashboard.add(uniqueId);
  await typeInto(session, "#select-device", uniqueId);
  await session.type(await session.find("#select-device"), ENTER);
  await waitFor("the latest-data card", () => session.find("section[aria-label='Latest Data']"));
}

/** The text of the badge under a heading of the latest-data card. */
const badgeUnder = (session, heading) =>
  session.execute(
    `const label = Array.from(document.querySelectorAll("section[aria-label='Latest Data'] p")).find((p) => p.textContent === arguments[0]);
     return label?.nextElementSibling?.textContent ?? null;`,
    [heading],
  );

/** Whether a calendar of the export form is open (the picker marks it "block"). */
const calendarOpen = (session) =>
  session.execute(`return Array.from(document.querySelectorAll("#exportProcess .vk-datepicker"), (picker) =>
    picker.lastElementChild.classList.contains("block") && picker.lastElementChild.getBoundingClientRect().height > 0).some(Boolean);`);

const historyShown = (session) =>
  session.execute(`return Array.from(document.querySelectorAll("[role=dialog]")).some((d) => d.textContent.includes("History Device"))`);

describe("loading, failed and empty screens against the backend", { skip: !BACKEND && "no backend built" }, () => {
  const env = freshHome();
  let app;
  let api;
  let session;

  before(async () => {
    app = await startSignedIn(env, ADMIN, { devices: FLEET });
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

  test("a device that never reported shows no receive time, and its history says it has no records", async () => {
    await openScreen(session, "/dashboard");
    const silent = (await api.get("/api/v1/devices")).find((device) => !device.latestData);
    assert.ok(silent, "the demo fleet has a device that never reported");
    assert.equal(silent.recvServerTime ?? null, null);
    await chooseDevice(session, silent.uniqueId);
    assert.equal(await badgeUnder(session, "Imei:"), silent.uniqueId);
    assert.equal(await badgeUnder(session, "Receive Time Server:"), "-");
    await picture(session, "loading-never-reported-badge.png");

    await clickWhenShown(session, button("History"));
    const empty = await waitFor("the history to say it has no records", () =>
      session.execute(`return Array.from(document.querySelectorAll("[role=dialog] p")).find((p) => p.textContent === "This device has no records." && p.getBoundingClientRect().height > 0)?.textContent ?? null`),
    );
    assert.equal(empty, "This device has no records.");
    await picture(session, "loading-never-reported-history.png");
    await pressEscape(session);
    await waitFor("the history to close", async () => !(await historyShown(session)));
  });

  test("Escape in an open calendar closes the calendar alone, and a second Escape the history modal", async () => {
    await openScreen(session, "/dashboard");
    const reported = (await api.get("/api/v1/devices")).find((device) => device.latestData);
    await chooseDevice(session, reported.uniqueId);
    await clickWhenShown(session, button("History"));
    await clickWhenShown(session, dialogButton("Export Data"));
    await clickWhenShown(session, "#startDate");
    await waitFor("the calendar to open", () => calendarOpen(session));
    await picture(session, "loading-calendar-open.png");

    await pressEscape(session);
    await waitFor("the calendar to close", async () => !(await calendarOpen(session)));
    // What comes after the key: a frame drawn with the modal still there.
    await session.executeAsync("requestAnimationFrame(() => requestAnimationFrame(arguments[0]))");
    assert.ok(await historyShown(session), "the first Escape closed the history modal");
    await picture(session, "loading-calendar-closed-modal-open.png");

    await pressEscape(session);
    await waitFor("the history modal to close", async () => !(await historyShown(session)));
  });

  test("Edit Device against a backend held back: 'Save Device' cannot be pressed before the record shows", async () => {
    const loads = await countCalls(session);
    await openScreen(session, "/dashboard/device");
    // The screen loads on opening and once more when its search timer first fires.
    await waitFor("the screen's two first loads", async () => (await loads("get_list_device_v2")) >= 2);
    const rows = await rowsBecome(session, "the first page of devices", (shown) => shown.length === 10);
    // One the dashboard has not loaded before, so that no copy of it is at hand.
    const uniqueId = rows.map((row) => row[1]).find((id) => !chosenOnDashboard.has(id));
    const [stored] = await api.get(`/api/v1/devices?uniqueId=${uniqueId}`);
    const save = dialogButton("Save Device");
    // What a press in the middle of the button reaches, and whether the button takes one.
    const saveState = () =>
      session.execute(
        `const b = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
         if (!b) return null;
         const box = b.getBoundingClientRect();
         const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
         return { pressReachesButton: top !== null && b.contains(top), disabled: b.disabled,
                  nameField: document.querySelector("[role=dialog] input[name=name]")?.value ?? null,
                  loading: document.querySelector("[role=dialog] [role=status]")?.textContent ?? null };`,
        [save],
      );

    process.kill(app.backend.pid, "SIGSTOP");
    try {
      await openFormWith(session, rowButton(uniqueId, "Edit"), "[role=dialog] [role=status]");
      const held = await saveState();
      assert.deepEqual(held, { pressReachesButton: false, disabled: true, nameField: null, loading: "Loading..." });
      await picture(session, "loading-edit-device-held.png");
      // A press where the button is drawn goes through it, and nothing is sent.
      await pressAt(session, save);
      await pause(1000);
      assert.deepEqual(await saveState(), held);
      assert.equal(await loads("update_device"), 0);
    } finally {
      process.kill(app.backend.pid, "SIGCONT");
    }

    const shown = await waitFor("the device's record in the form", async () => {
      const state = await saveState();
      return state?.nameField === stored.name ? state : null;
    });
    assert.deepEqual(shown, { pressReachesButton: true, disabled: false, nameField: stored.name, loading: null });
    await picture(session, "loading-edit-device-shown.png");
    await clickWhenShown(session, dialogButton("Cancel"));
    await waitFor("the edit form to close", async () =>
      session.execute(`return document.querySelector("[role=dialog] input[name=name]") === null`));
    assert.equal(await loads("update_device"), 0);
    const [after] = await api.get(`/api/v1/devices?uniqueId=${uniqueId}`);
    assert.equal(after.lastUpdate, stored.lastUpdate);
  });

  test("with the backend stopped the lists say they could not load; started again, a search and a return load them", async () => {
    const failed = [["Could not load the list."]];
    await openScreen(session, "/dashboard/user");
    await rowsBecome(session, "the users", (rows) => rows.length > 0 && rows[0].length > 1);
    await app.backend.stop();

    const before = (await watchToasts(session)).length;
    await openScreen(session, "/dashboard/device");
    assert.deepEqual(await rowsBecome(session, "the devices' failure", (rows) => rows.length === 1 && rows[0].length === 1), failed);
    await waitFor("the warning toast", async () =>
      (await toastsSeen(session)).slice(before).some((t) => t.type === "warning" && t.text === "Failed to Fetch Data"));
    assert.equal(await session.execute(`return document.querySelector("#search").disabled`), false);
    await picture(session, "loading-devices-failed.png");

    await openScreen(session, "/dashboard/user");
    assert.deepEqual(await rowsBecome(session, "the users' failure", (rows) => rows.length === 1 && rows[0].length === 1), failed);
    // Still so once the toast has gone.
    await waitFor("the toasts to go", () => session.execute(`return document.querySelector("[data-sonner-toast]") === null`), { timeout: 15000 });
    assert.deepEqual(await tableRows(session), failed);
    await picture(session, "loading-users-failed.png");

    await app.backend.restart();
    await typeInto(session, "#search", "admin@");
    const found = await rowsBecome(session, "the search's users", (rows) => rows.length > 0 && rows[0].length > 1);
    assert.ok(found.every((row) => row.join(" ").includes("admin@")), JSON.stringify(found));

    await openScreen(session, "/dashboard/device");
    await rowsBecome(session, "the devices again", (rows) => rows.length === 10);
    const [, second] = await tableRows(session);
    await typeInto(session, "#search", second[1]);
    await rowsBecome(session, "the searched device", (rows) => rows.length === 1 && rows[0][1] === second[1]);
    await picture(session, "loading-devices-back.png");
  });
});
