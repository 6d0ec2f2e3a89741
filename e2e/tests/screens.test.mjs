// The administrator's screens in the real application against a backend with a fresh demo
// database: the dashboard's map and latest data, a device's history and its CSV export,
// the devices with their templates, the groups and the users. What each save sent is read
// back from the backend's own API, not only from the page's toasts.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { ADMIN, BACKEND } from "../lib/backend.mjs";
import { answerConfirm, answerDialog, chooseFile, focusMainWindow, saveAs, shownWindows } from "../lib/dialogs.mjs";
import { freshHome, saveScreenshot } from "../lib/host.mjs";
import {
  button,
  clickWhenShown,
  closedForm,
  countCalls,
  dialogButton,
  openFormWith,
  openScreen,
  reloadOf,
  rowAction,
  rowButton,
  rowsBecome,
  shownMainWindow,
  toastOf,
  typeInto,
} from "../lib/page.mjs";
import { startSignedIn, stopSignedIn } from "../lib/signed-in.mjs";
import { waitFor } from "../lib/webdriver.mjs";

// Twelve devices, so that the Devices screen has two pages; every tenth never reported.
const FLEET = 12;
// The newest demo record is at 20:00 today, local time, and the records go back five
// minutes apart: the export's range of 08:00 to 18:00 today spans two pages of 100.
const newest = new Date();
newest.setHours(20, 0, 0, 0);

/** The local day `offset` days after this time's, as the date picker writes it. */
const localDay = (time, offset) => {
  const day = new Date(time);
  day.setDate(day.getDate() + offset);
  return [day.getFullYear(), day.getMonth() + 1, day.getDate()].map((n) => String(n).padStart(2, "0")).join("-");
};

const dialog = (selector = "") => `[role=dialog] ${selector}`.trim();

/** Sets a field's value as typing does (for inputs that take no key events, such as times). */
async function setValue(session, selector, value) {
  await session.execute(
    `const input = document.querySelector(arguments[0]);
     Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, arguments[1]);
     input.dispatchEvent(new Event("input", { bubbles: true }));`,
    [selector, value],
  );
  assert.equal(await session.execute("return document.querySelector(arguments[0]).value", [selector]), value);
}

describe("the administrator's screens against the backend", { skip: !BACKEND && "no backend built" }, () => {
  const env = freshHome();
  const downloads = path.join(env.HOME, "Downloads");
  let app;
  let api;
  let session;

  before(async () => {
    mkdirSync(downloads, { recursive: true });
    app = await startSignedIn(env, ADMIN, { devices: FLEET, newest });
    ({ api, session } = app);
  });
  after(async () => {
    if (app) await stopSignedIn(app);
  });

  test("the dashboard draws the fleet on the map and a chosen device's latest data", async () => {
    await openScreen(session, "/dashboard");
    const reported = (await api.get("/api/v1/devices")).filter((device) => device.latestData);
    assert.ok(reported.length > 0 && reported.length < FLEET);
    // Markers and clusters are Leaflet's icons in the marker pane; a cluster shows its number.
    await waitFor("the fleet on the map", async () => {
      const drawn = await session.execute(`
        const icons = Array.from(document.querySelectorAll(".leaflet-marker-pane .leaflet-marker-icon"));
        return icons.reduce((sum, icon) =>
          sum + (icon.classList.contains("marker-cluster") ? Number(icon.textContent.trim()) : 1), 0);`);
      return drawn === reported.length;
    }, { timeout: 60000 });

    const chosen = reported[0];
    await typeInto(session, "#select-device", chosen.uniqueId);
    await session.type(await session.find("#select-device"), "\uE007");
    const card = await waitFor("the latest-data card", async () =>
      session.execute(`return document.querySelector("section[aria-label='Latest Data']")?.textContent ?? null`),
    );
    assert.match(card, new RegExp(`Imei:.*${chosen.uniqueId}`));
    assert.match(card, /Properties:.*speed/);
    await saveScreenshot(session, "dashboard-latest-data.png");
  });

  test("a device's history pages; a range over two pages is exported through the save dialog, the form keeps a range while closed, and a range without records opens no dialog", async () => {
    await openScreen(session, "/dashboard");
    const [device] = (await api.get("/api/v1/devices")).filter((d) => d.latestData);
    await typeInto(session, "#select-device", device.uniqueId);
    await session.type(await session.find("#select-device"), "\uE007");
    await clickWhenShown(session, button("History"));
    const page1 = await rowsBecome(session, "page 1 of the history", (rows) => rows.length === 100, "#myTable");

    const stored2 = await api.get(`/api/v1/devices_data/${device.uniqueId}?page=2`);
    await clickWhenShown(session, "//*[@role='dialog']//nav//button[normalize-space()='2']");
    const page2 = await rowsBecome(session, "page 2 of the history", (rows) => rows.length && rows[0].join() !== page1[0].join(), "#myTable");
    const headings = await session.execute(`return Array.from(document.querySelectorAll("#myTable th"), (th) => th.textContent.trim())`);
    assert.equal(page2[0][headings.indexOf("odometer")], String(stored2[0].properties.odometer));

    // Every stored record received from 08:00 to 18:00:59 today, newest first.
    const start = new Date(newest);
    start.setHours(8, 0, 0, 0);
    const end = new Date(newest);
    end.setHours(18, 0, 59, 999);
    const inRange = [];
    for (let page = 1; ; page++) {
      const list = await api.get(`/api/v1/devices_data/${device.uniqueId}?page=${page}`);
      inRange.push(...list.filter((r) => Date.parse(r.recvServerTime) >= start && Date.parse(r.recvServerTime) <= end));
      if (list.length < 100 || Date.parse(list.at(-1).recvServerTime) < start) break;
    }
    assert.ok(inRange.length > 100, `${inRange.length} records in the range`);

    await clickWhenShown(session, dialogButton("Export Data"));
    await setValue(session, "#startDate", localDay(newest, 0));
    await setValue(session, "#endDate", localDay(newest, 0));
    await setValue(session, "#startTime", "08:00");
    await setValue(session, "#endTime", "18:00");
    const file = path.join(downloads, "history-e2e.csv");
    const toast = await toastOf(session, async () => {
      await clickWhenShown(session, dialogButton("Proceed"));
      await saveAs("Save File", file);
    });
    assert.deepEqual(toast, { type: "success", text: `Success to save File: ${file}` });

    const lines = readFileSync(file, "utf8").split("\n");
    const keys = Object.keys(inRange[0].properties);
    assert.equal(lines[0], ["recv_serveer_time", "imei", "name", ...keys, "middlewares", "attributes"].join(","));
    assert.equal(lines.length - 1, inRange.length);
    const times = lines.slice(1).map((line) => JSON.parse(line.slice(0, line.indexOf(","))));
    assert.deepEqual(times, inRange.map((r) => r.recvServerTime));
    assert.ok(lines.slice(1).every((line) => line.split(",")[1] === `"${device.uniqueId}"`));

    // What is picked in the export form outlives the modal's closing, which drops its body.
    const picked = { "#startDate": localDay(newest, 0), "#startTime": "20:05", "#endDate": localDay(newest, 1), "#endTime": "06:30" };
    for (const [selector, value] of Object.entries(picked)) await setValue(session, selector, value);
    await clickWhenShown(session, `${dialog()} button[aria-label=Close]`);
    await closedForm(session, "#exportProcess");
    await openFormWith(session, button("History"), "#exportProcess");
    const fields = () => session.execute(
      "return Object.fromEntries(arguments[0].map((s) => [s, document.querySelector(s)?.value]))", [Object.keys(picked)]);
    await waitFor("the picked range shown again", async () => JSON.stringify(await fields()) === JSON.stringify(picked))
      .catch(async () => assert.deepEqual(await fields(), picked));

    // That range starts after the newest record: nothing to save, so no save dialog.
    const [latest] = await api.get(`/api/v1/devices_data/${device.uniqueId}?page=1`);
    const [hours, minutes] = picked["#startTime"].split(":").map(Number);
    assert.ok(Date.parse(latest.recvServerTime) < new Date(newest).setHours(hours, minutes, 0, 0));
    if (await session.execute(`return document.querySelector("#exportProcess").classList.contains("hidden")`)) {
      await clickWhenShown(session, dialogButton("Export Data"));
    }
    const calls = await countCalls(session);
    const empty = await toastOf(session, () => clickWhenShown(session, dialogButton("Proceed"))).catch(async (error) => {
      assert.deepEqual(await shownWindows("Save File"), [], "a save dialog opened for a range without records");
      throw error;
    });
    assert.deepEqual(empty, { type: "warning", text: "No records in the chosen range" });
    assert.ok((await calls("get_single_latest_data")) > 0);
    assert.equal(await calls("plugin:dialog|save"), 0);
    assert.deepEqual(await shownWindows("Save File"), []);
    await clickWhenShown(session, `${dialog()} button[aria-label=Close]`);
  });

  test("devices: paging, search, register, edit, templates, delete, and an attribute without a value kept through an edit", async () => {
    const ids = (await api.get("/api/v2/devices?page=2&limit=10")).map((d) => d.uniqueId);
    const loads = await countCalls(session);
    await openScreen(session, "/dashboard/device");
    // The screen loads on opening and once more when its search timer first fires.
    await waitFor("the screen's two first loads", async () => (await loads("get_list_device_v2")) >= 2);
    await rowsBecome(session, "the first page of devices", (rows) => rows.length === 10);
    await clickWhenShown(session, "//nav//button[normalize-space()='2']");
    const page2 = await rowsBecome(session, "the second page", (rows) => rows.length === FLEET - 10);
    assert.deepEqual(page2.map((row) => row[1]), ids);

    // A device off the first page, found by its unique ID.
    await clickWhenShown(session, "//nav//button[normalize-space()='1']");
    await rowsBecome(session, "the first page again", (rows) => rows.length === 10 && rows[0][0] === "1");
    await typeInto(session, "#search", ids.at(-1));
    await rowsBecome(session, "the search's one row", (rows) => rows.length === 1 && rows[0][1] === ids.at(-1));

    // Registering: the whole page reloads a moment after the toast.
    const uniqueId = "860000000000777";
    await openFormWith(session, button("Tambah"), dialog("input[name=name]"));
    await typeInto(session, dialog("input[name=name]"), "E2E Truck");
    await typeInto(session, dialog("input[name=uniqueId]"), uniqueId);
    await typeInto(session, dialog("input[name=phone]"), "0811000777");
    const registered = await reloadOf(session, () =>
      toastOf(session, () => clickWhenShown(session, dialogButton("Register new Device"))),
    );
    assert.deepEqual(registered, { type: "success", text: "Success create new Device" });
    const [created] = await api.get(`/api/v1/devices?uniqueId=${uniqueId}`);
    assert.equal(created.name, "E2E Truck");
    assert.equal(created.phone, "0811000777");
    await shownMainWindow(session);

    // Editing: what was typed survives a trip to the shell's dialog and back (the form's
    // record is not fetched again on a return to the window), and reaches the backend.
    await typeInto(session, "#search", uniqueId);
    await rowsBecome(session, "the new device", (rows) => rows.length === 1 && rows[0][1] === uniqueId);
    await openFormWith(session, rowButton(uniqueId, "Edit"), dialog("input[name=name]"));
    await waitFor("the edit form", async () =>
      (await session.execute(`return document.querySelector(arguments[0])?.value`, [dialog("input[name=name]")])) === "E2E Truck");
    const calls = await countCalls(session);
    await typeInto(session, dialog("input[name=name]"), "E2E Truck renamed");
    const cancelled = await toastOf(session, async () => {
      await clickWhenShown(session, dialogButton("Import Template"));
      await answerDialog("Open File", ["key", "Escape"]);
      await focusMainWindow();
    });
    assert.deepEqual(cancelled, { type: "error", text: "Failed to Load Imported File, File is not Supported" });
    assert.equal(await calls("get_single_device"), 0);
    assert.equal(await session.execute(`return document.querySelector(arguments[0]).value`, [dialog("input[name=name]")]), "E2E Truck renamed");

    const template = path.join(downloads, "e2e-template.json");
    writeFileSync(template, JSON.stringify({ template: { middlewares: ["geofence"], attributes: { route: "north" } } }));
    const loaded = await toastOf(session, async () => {
      await clickWhenShown(session, dialogButton("Import Template"));
      await chooseFile("Open File", template);
    });
    assert.deepEqual(loaded, { type: "success", text: "Success Loaded Template" });
    const saved = await toastOf(session, () => clickWhenShown(session, dialogButton("Save Device")));
    assert.deepEqual(saved, { type: "success", text: "Success Update Device" });
    const [edited] = await api.get(`/api/v1/devices?uniqueId=${uniqueId}`);
    assert.equal(edited.name, "E2E Truck renamed");
    assert.deepEqual(edited.middlewares, ["geofence"]);
    assert.deepEqual(edited.attributes, { route: "north" });
    await closedForm(session, dialog("input[name=name]"));

    // Exporting the template: only the folder chosen in the dialog is used.
    await openFormWith(session, rowButton(uniqueId, "Edit"), dialog("input[name=name]"));
    await waitFor("the edit form again", async () =>
      (await session.execute(`return document.querySelector(arguments[0])?.value`, [dialog("input[name=name]")])) === "E2E Truck renamed");
    const exported = await toastOf(session, async () => {
      await clickWhenShown(session, dialogButton("Export Template"));
      await saveAs("Save File", path.join(downloads, "ignored.json"));
    });
    assert.equal(exported.type, "success");
    const target = exported.text.replace("Success to save File: ", "");
    assert.match(target, new RegExp(`^${downloads}/template-${uniqueId}-\\d+\\.json$`));
    assert.deepEqual(JSON.parse(readFileSync(target, "utf8")), { template: { middlewares: ["geofence"], attributes: { route: "north" } } });
    await clickWhenShown(session, dialogButton("Cancel"));
    await closedForm(session, dialog("input[name=name]"));

    // Deleting, through the shell's question.
    const deleted = await toastOf(session, async () => {
      await rowAction(session, uniqueId, "Delete");
      await answerConfirm("Return");
    });
    assert.deepEqual(deleted, { type: "success", text: "Success Delete Device" });
    assert.deepEqual(await api.get(`/api/v1/devices?uniqueId=${uniqueId}`), []);

    // An attribute stored without a value shows an empty field, not the text "null", and
    // an untouched save keeps it without a value.
    const bare = "860000000000778";
    await api.post("/api/v1/devices", {
      name: "E2E Bare", uniqueId: bare, status: "offline", disabled: false, lastUpdate: new Date().toISOString(),
      phone: "0811000778", model: "", contact: "", category: "", middlewares: [], attributes: { route: "south", note: null },
    });
    await typeInto(session, "#search", bare);
    await rowsBecome(session, "the device made through the API", (rows) => rows.length === 1 && rows[0][1] === bare);
    await openFormWith(session, rowButton(bare, "Edit"), dialog("input[name=name]"));
    const attributeFields = () => session.execute(
      `const values = document.querySelectorAll("[role=dialog] input[name=attribute_value]");
       return Array.from(document.querySelectorAll("[role=dialog] input[name=attributes]"), (key, i) => [key.value, values[i]?.value]);`);
    await waitFor("the edit form's name and attributes", async () =>
      (await session.execute(`return document.querySelector(arguments[0])?.value`, [dialog("input[name=name]")])) === "E2E Bare" &&
      (await attributeFields()).length === 2);
    assert.deepEqual(Object.fromEntries(await attributeFields()), { route: "south", note: "" });
    const kept = await toastOf(session, () => clickWhenShown(session, dialogButton("Save Device")));
    assert.deepEqual(kept, { type: "success", text: "Success Update Device" });
    const [stored] = await api.get(`/api/v1/devices?uniqueId=${bare}`);
    assert.deepEqual(stored.attributes, { route: "south", note: null });
  });
});
