// Driving the application's pages as a user would: toasts, typing, clicks, the drawer
// and the sign-in form.
import assert from "node:assert/strict";
import { waitFor } from "./webdriver.mjs";

export const SIGNED_IN = "Success Login, Redirect to Dashboard";

// Toasts are recorded into session storage, which outlives the full page loads the
// sign-in makes; the recorder is put into each page before the step that toasts.
export async function watchToasts(session) {
  await session.execute(`
    if (window.__vkToastWatch) return;
    const record = () => {
      for (const toast of document.querySelectorAll("[data-sonner-toast]:not([data-vk-seen])")) {
        toast.setAttribute("data-vk-seen", "");
        const seen = JSON.parse(sessionStorage.getItem("vk-e2e-toasts") ?? "[]");
        const title = toast.querySelector("[data-title]") ?? toast;
        seen.push({ type: toast.getAttribute("data-type"), text: title.textContent });
        sessionStorage.setItem("vk-e2e-toasts", JSON.stringify(seen));
      }
    };
    // Toasts shown before the watch are not the next step's.
    for (const toast of document.querySelectorAll("[data-sonner-toast]")) toast.setAttribute("data-vk-seen", "");
    window.__vkToastWatch = new MutationObserver(record);
    window.__vkToastWatch.observe(document.body, { childList: true, subtree: true, attributes: true });`);
  return toastsSeen(session);
}

export async function toastsSeen(session) {
  return JSON.parse((await session.execute(`return sessionStorage.getItem("vk-e2e-toasts")`)) ?? "[]");
}

// The dashboard looks up the user's location on a public service, which this run
// cannot reach; the warning it gives for that may come at any moment after a load.
export const OFFLINE_DASHBOARD = { type: "warning", text: "Failed to Fetch Data" };

/** Runs a step and answers the first toast it brings. */
export async function toastOf(session, step) {
  const before = (await watchToasts(session)).length;
  await step();
  const seen = await waitFor("a toast", async () => {
    const all = (await toastsSeen(session))
      .slice(before)
      .filter((t) => t.type !== OFFLINE_DASHBOARD.type || t.text !== OFFLINE_DASHBOARD.text);
    return all.length ? all : null;
  });
  return seen[0];
}

/**
 * Runs a step that makes the page load itself afresh, and waits for the new page. A mark
 * left on the old page's window tells the two apart: the drawer and the toaster are in
 * every page, so nothing in the document does.
 */
export async function reloadOf(session, step) {
  await session.execute("window.__vkBeforeReload = true");
  const result = await step();
  await waitFor("the page to load afresh", async () =>
    session.execute(`return window.__vkBeforeReload === undefined && document.readyState === "complete"`));
  return result;
}

export const button = (text) => `//button[normalize-space()='${text}']`;
export const pathname = (session) => session.execute("return location.pathname");

export async function waitForPath(session, path) {
  await waitFor(`the page ${path}`, async () => (await pathname(session)) === path);
}

/** The main window once the splash has handed over to it. */
export async function shownMainWindow(session) {
  const [main] = await waitFor("the splash to close", async () => {
    const handles = await session.handles();
    return handles.length === 1 ? handles : null;
  });
  await session.switchTo(main);
  await waitFor(
    "the main window to show",
    async () => (await session.execute("return document.visibilityState")) === "visible",
  );
}

// Types into a field until it holds the text: a dialog that is still opening may take
// the focus away in the middle of the keys.
export async function typeInto(session, selector, text) {
  await waitFor(`${selector} to hold what was typed`, async () => {
    const field = await session.find(selector);
    await session.clear(field);
    await session.type(field, text);
    return (await session.execute("return document.querySelector(arguments[0]).value", [selector])) === text;
  });
}

export async function signInAs(session, email, password) {
  await typeInto(session, "#email", email);
  await typeInto(session, "#password", password);
  const toast = await toastOf(session, async () => session.click(await session.find("button[type=submit]")));
  assert.deepEqual(toast, { type: "success", text: SIGNED_IN });
  await waitForPath(session, "/dashboard");
  await waitFor("the dashboard layout", () => session.find(button("Menu")));
}

export async function menuEntries(session) {
  await session.click(await session.find(button("Menu")));
  const entries = await waitFor("the drawer's menu", async () => {
    const texts = await session.execute(
      `return Array.from(document.querySelectorAll("[role=dialog] [aria-label=Menu] button"), (b) => b.textContent.trim())`,
    );
    return texts.length ? texts : null;
  });
  return entries;
}

// The key that names an element reference in WebDriver's JSON.
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// A click waits for what covers the element (a drawer or menu on its way) to go. The
// element is first brought to the middle of the window, clear of the fixed footer.
export async function clickWhenShown(session, selector) {
  await waitFor(
    `${selector} to take a click`,
    async () => {
      const element = await session.find(selector);
      await session.execute(`arguments[0].scrollIntoView({ block: "center" })`, [{ [ELEMENT]: element }]);
      await session.click(element);
      return true;
    },
    { timeout: 5000 },
  );
}

/**
 * Clicks the button that opens a form and waits for the form's field, then for the modal to
 * take the focus: it moves the focus to its first button a frame after it opens, and keys
 * typed before that went on to that button (a blank in a name pressed its Close). Under a
 * heavy load a click has been seen to open nothing now and then, with no error from the
 * driver; a button may only toggle its form, so it is clicked again only once the field has
 * stayed away for a while, and the run's log says so.
 */
export async function openFormWith(session, selector, field) {
  for (let attempt = 1; ; attempt++) {
    await clickWhenShown(session, selector);
    try {
      await waitFor(`${field} to show`, () => session.find(field), { timeout: 5000 });
      break;
    } catch (error) {
      if (attempt === 3) throw error;
      console.log(`# ${selector} opened nothing; clicking it again`);
    }
  }
  await waitFor(`${field}'s form to take the focus`, () =>
    session.execute(
      `const form = document.querySelector(arguments[0])?.closest("[role=dialog]");
       return form !== null && form !== undefined && form.contains(document.activeElement);`,
      [field],
    ),
  );
}

/**
 * Waits until the modal holding this field has closed, as a user sees it go before the next
 * click: a click while it still stands lands on its backdrop, which dismisses it instead.
 */
export async function closedForm(session, field) {
  await waitFor(`${field}'s form to close`, async () =>
    !(await session.execute("return document.querySelector(arguments[0]) !== null", [field])));
}

// A button's text; the blank that some labels end in is a non-breaking one.
export const dialogButton = (text) =>
  `//*[@role='dialog']//button[normalize-space(translate(., '\u00a0', ' '))='${text}']`;

/** Opens a screen of the dashboard by its path through the router, as the menu would. */
export async function openScreen(session, route) {
  await session.execute(
    `history.pushState(null, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"));`,
    [route],
  );
  await waitForPath(session, route);
}

/** The Edit or Delete button of the table row that shows this text in a cell. */
export const rowButton = (text, action) => `//tr[td[normalize-space()='${text}']]//button[@aria-label='${action}']`;

export async function rowAction(session, text, action) {
  await clickWhenShown(session, rowButton(text, action));
}

/** The cells of the body rows of a table (the screen's own by default), as texts. */
export const tableRows = (session, selector = "main table") =>
  session.execute(
    `return Array.from(document.querySelectorAll(arguments[0] + " tbody tr"), (row) =>
       Array.from(row.querySelectorAll("td"), (cell) => cell.textContent.trim()));`,
    [selector],
  );

/** The table's rows once `check` accepts them. */
export async function rowsBecome(session, what, check, selector) {
  return waitFor(what, async () => {
    const rows = await tableRows(session, selector);
    return check(rows) ? rows : null;
  }, { timeout: 20000 });
}

/** Counts the page's calls of each command from now on (the shell's invoke, wrapped). */
export async function countCalls(session) {
  await session.execute(`
    if (!window.__vkCalls) {
      window.__vkCalls = [];
      const shell = window.__VK_SHELL__;
      const invoke = shell.invoke.bind(shell);
      shell.invoke = (name, args) => (window.__vkCalls.push(name), invoke(name, args));
    }
    window.__vkCalls.length = 0;`);
  return (name) => session.execute("return window.__vkCalls.filter((n) => n === arguments[0]).length", [name]);
}
