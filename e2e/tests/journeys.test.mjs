// A user's journeys through the real application against a backend with a fresh
// database: signing in, a restart with the remembered session, the two ways out, an
// expired session and a change of password.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";
import { ADMIN, BACKEND, startBackend } from "../lib/backend.mjs";
import { waitFor } from "../lib/webdriver.mjs";
import { freshHome, saveScreenshot, startHost, stopHost } from "../lib/host.mjs";
import {
  button,
  clickWhenShown,
  menuEntries,
  pathname,
  shownMainWindow,
  signInAs,
  toastOf,
  typeInto,
  waitForPath,
} from "../lib/page.mjs";

// The page's texts.
const SIGN_IN_FAILED =
  "Failed to Login, please check your email and password, or please check your Connection";
const PASSWORD_CHANGED = "Password Changed Successfully";
const PASSWORD_NOT_CHANGED = "Failed to Change Password";
const ADMIN_MENU = ["Dashboard", "User", "Device", "Logout"];
const NO_USER = { name: "", email: "", phone: "", administrator: false, readonly: false };

// The page's storage settings, read from the front end's build settings.
const pageSettings = Object.fromEntries(
  readFileSync(new URL("../../frontend/settings/.env", import.meta.url), "utf8")
    .split("\n")
    .filter((line) => /^VITE_\w+=/.test(line))
    .map((line) => [line.slice(0, line.indexOf("=")), line.slice(line.indexOf("=") + 1)]),
);
const SCRAMBLE_KEY = process.env.VITE_STORAGE_SCRAMBLE_KEY ?? pageSettings.VITE_STORAGE_SCRAMBLE_KEY;
// The production table of session keys; the user record's key is the same everywhere.
const SESSION_KEYS = {
  is_authenticated: "_ia",
  token: "_t",
  refresh_token: "_rt",
  user: "user",
  is_admin: "_iaa",
  expired_time: "_et",
};

function unscramble(stored) {
  const units = Buffer.from(stored, "base64").toString("latin1");
  let text = "";
  for (let i = 0; i < units.length; i++) {
    text += String.fromCharCode(units.charCodeAt(i) ^ SCRAMBLE_KEY.charCodeAt(i % SCRAMBLE_KEY.length));
  }
  return text;
}

/** The session as the page keeps it in local storage, unscrambled. */
async function storedSession(session) {
  const raw = await session.execute(
    "const keys = arguments[0]; return Object.fromEntries(Object.entries(keys).map(([n, k]) => [n, localStorage.getItem(k)]));",
    [SESSION_KEYS],
  );
  const read = (name) => (raw[name] === null ? null : unscramble(raw[name]));
  const session_ = Object.fromEntries(Object.keys(SESSION_KEYS).map((name) => [name, read(name)]));
  session_.user = JSON.parse(session_.user ?? "null");
  return session_;
}

async function fillSignIn(session, email, password) {
  await typeInto(session, "#email", email);
  await typeInto(session, "#password", password);
}

async function signIn(session, password) {
  await signInAs(session, ADMIN.email, password);
}

describe("journeys against the backend", { skip: !BACKEND && "no backend built" }, () => {
  const env = freshHome();
  let backend;
  let host;
  let session;
  const newPassword = "e2e-changed-password";

  before(async () => {
    backend = await startBackend();
    host = await startHost(env);
    session = host.session;
    await shownMainWindow(session);
  });
  after(async () => {
    if (host) await stopHost(host);
    if (backend) await backend.stop();
  });

  test("a wrong password is refused and the form keeps what was typed", async () => {
    await waitFor("the sign-in form", () => session.find("#email"));
    await fillSignIn(session, ADMIN.email, "not-the-password");
    const toast = await toastOf(session, async () => session.click(await session.find("button[type=submit]")));
    assert.deepEqual(toast, { type: "error", text: SIGN_IN_FAILED });
    assert.equal(await pathname(session), "/");
    const values = await session.execute(
      `return ["email", "password"].map((id) => document.getElementById(id).value)`,
    );
    assert.deepEqual(values, [ADMIN.email, "not-the-password"]);
    await waitFor("the form to take input again", async () =>
      session.execute(`return !document.querySelector("button[type=submit]").disabled`),
    );
  });

  test("the administrator signs in through the form onto the dashboard", async () => {
    await signIn(session, ADMIN.password);
    const signedIn = await storedSession(session);
    assert.equal(signedIn.is_authenticated, "true");
    assert.equal(signedIn.is_admin, "true");
    assert.equal(signedIn.user.email, ADMIN.email);
    assert.equal(signedIn.user.administrator, true);
    assert.ok(signedIn.token && signedIn.refresh_token, "the tokens are stored");
    assert.ok(Date.parse(signedIn.expired_time) > Date.now(), signedIn.expired_time);
    assert.deepEqual(await menuEntries(session), ADMIN_MENU);
    await saveScreenshot(session, "dashboard-admin-drawer.png");
    await clickWhenShown(session, button("Close menu"));
    await clickWhenShown(session, "button[aria-label='User menu']");
    const header = await waitFor("the user menu", async () =>
      session.execute(`return document.querySelector("[role=menu]")?.textContent ?? null`),
    );
    assert.match(header, /^Administrator.*Change Password.*Sign out$/);
    await saveScreenshot(session, "dashboard-admin.png");
  });

  test("a change of password is refused for a wrong old password and made for the right one", async () => {
    const change = async (oldPassword, expected) => {
      if (!(await session.findAll(button("Change Password"))).length) {
        await clickWhenShown(session, "button[aria-label='User menu']");
      }
      await clickWhenShown(session, button("Change Password"));
      await waitFor("the password form", () => session.find("#CHANGE_PASSWORD_MODAL-old-password"));
      await typeInto(session, "#CHANGE_PASSWORD_MODAL-old-password", oldPassword);
      await typeInto(session, "#CHANGE_PASSWORD_MODAL-new-password", newPassword);
      const toast = await toastOf(session, async () => session.click(await session.find(button("Save Password"))));
      assert.deepEqual(toast, expected);
    };
    await change("not-the-old-password", { type: "error", text: PASSWORD_NOT_CHANGED });
    // The form stays open with what was typed.
    assert.equal(
      await session.execute(`return document.getElementById("CHANGE_PASSWORD_MODAL-old-password").value`),
      "not-the-old-password",
    );
    await session.click(await session.find(button("Cancel")));
    await change(ADMIN.password, { type: "success", text: PASSWORD_CHANGED });
    await waitFor("the password form to close", async () =>
      session.execute(`return !document.getElementById("CHANGE_PASSWORD_MODAL-old-password")`),
    );
    assert.equal((await storedSession(session)).is_authenticated, "true");
  });

  test("a restart with the remembered session opens the dashboard without the form", async () => {
    await stopHost(host);
    host = await startHost(env);
    session = host.session;
    await shownMainWindow(session);
    await waitForPath(session, "/dashboard");
    await waitFor("the dashboard layout", () => session.find(button("Menu")));
    assert.deepEqual(await session.findAll("#email"), []);
    assert.deepEqual(await menuEntries(session), ADMIN_MENU);
  });

  test("'Logout' in the drawer keeps the role and the expiry", async () => {
    const { expired_time } = await storedSession(session);
    await clickWhenShown(session, button("Logout"));
    await waitForPath(session, "/login");
    await waitFor("the sign-in form", () => session.find("#email"));
    assert.deepEqual(await storedSession(session), {
      is_authenticated: "false",
      token: "",
      refresh_token: "",
      user: NO_USER,
      is_admin: "true",
      expired_time,
    });
  });

  test("'Sign out' in the user's menu clears the role and the expiry too", async () => {
    // The changed password is the one that signs in now.
    await signIn(session, newPassword);
    await clickWhenShown(session, "button[aria-label='User menu']");
    await clickWhenShown(session, button("Sign out"));
    await waitForPath(session, "/login");
    await waitFor("the sign-in form", () => session.find("#email"));
    assert.deepEqual(await storedSession(session), {
      is_authenticated: "false",
      token: "",
      refresh_token: "",
      user: NO_USER,
      is_admin: "false",
      expired_time: "",
    });
  });

  test("an expired session signs out on the next navigation", async () => {
    // A backend whose tokens last a few seconds, on a database of its own.
    await backend.stop();
    // The backend rounds a lifetime up to whole seconds, so up to one more second may be left.
    const ttlSeconds = 12;
    backend = await startBackend({ tokenTtl: ttlSeconds });
    await signIn(session, ADMIN.password);
    const { expired_time } = await storedSession(session);
    const left = Date.parse(expired_time) - Date.now();
    assert.ok(left > 0 && left <= (ttlSeconds + 1) * 1000, expired_time);
    await new Promise((r) => setTimeout(r, left + 1100));
    assert.equal(await pathname(session), "/dashboard"); // no timer ends it
    await menuEntries(session);
    await clickWhenShown(session, button("Device"));
    await waitForPath(session, "/login");
    const ended = await storedSession(session);
    assert.equal(ended.is_authenticated, "false");
    assert.equal(ended.expired_time, "");
  });
});
