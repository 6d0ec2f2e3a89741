// The dialog and fs plugins together, through the real GTK dialogs answered with xdotool
// as a user would: a file written where the user chose it, and one opened and read back.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { answerDialog as answer, chooseFile } from "../lib/dialogs.mjs";
import { freshHome, invoke, mainWindow, startHost, stopHost } from "../lib/host.mjs";

const env = freshHome();

describe("files the user picks in the shell's dialogs", () => {
  let host;
  let session;
  // Outside every folder the capability grants: reachable only through a dialog.
  const outside = mkdtempSync(path.join(tmpdir(), "vk-e2e-elsewhere-"));

  before(async () => {
    host = await startHost(env);
    session = host.session;
    await session.switchTo(await mainWindow(session));
  });
  after(async () => {
    if (host) await stopHost(host);
    rmSync(outside, { recursive: true, force: true });
  });

  test("a file chosen in the save dialog is written there", async () => {
    const chosen = path.join(outside, "history.csv");
    const before = await invoke(session, "plugin:fs|write_text_file", { path: chosen, contents: "x" });
    assert.deepEqual(before, { err: `forbidden path: ${chosen}` });

    const [saved] = await Promise.all([
      invoke(session, "plugin:dialog|save", {
        options: { title: "Export history", defaultPath: chosen,
                   filters: [{ name: "history.csv", extensions: ["csv"] }] },
      }),
      answer("Export history", ["key", "Return"]),
    ]);
    assert.deepEqual(saved, { ok: chosen });
    const written = await invoke(session, "plugin:fs|write_text_file", {
      path: chosen, contents: "id,name\n1,Zürich" });
    assert.deepEqual(written, { ok: null });
    assert.equal(readFileSync(chosen, "utf8"), "id,name\n1,Zürich");
  });

  test("a file chosen in the open dialog is read back", async () => {
    const template = path.join(outside, "template.json");
    writeFileSync(template, '{"template":{"middlewares":[],"attributes":{}}}');
    const refused = await invoke(session, "plugin:fs|read_text_file", { path: template });
    assert.deepEqual(refused, { err: `forbidden path: ${template}` });

    const [opened] = await Promise.all([
      invoke(session, "plugin:dialog|open", {
        options: { title: "Import template", multiple: false,
                   filters: [{ name: "JSON", extensions: ["json", "JSON"] }] },
      }),
      chooseFile("Import template", template),
    ]);
    assert.deepEqual(opened, { ok: template });
    const read = await invoke(session, "plugin:fs|read_text_file", { path: template });
    assert.deepEqual(read, { ok: '{"template":{"middlewares":[],"attributes":{}}}' });
  });
});
