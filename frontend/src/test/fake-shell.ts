// Test double of the shell's page API. Each test file mocks "@/page-api/shell" with
//   vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
// and then scripts the native side's answers here.
import { vi } from "vitest";
import { act } from "react";
import { invoke } from "@/page-api/shell";

type Answer = (args: Record<string, unknown>) => unknown;

/** Answers each scripted command (a value, a promise, or a throw for a rejection). */
export function fakeNativeSide(answers: Record<string, Answer>) {
  const fake = vi.mocked(invoke);
  fake.mockReset();
  fake.mockImplementation(async (command: string, args = {}) => {
    const answer = answers[command];
    if (!answer) throw `Command ${command} not found`;
    return answer(args as Record<string, unknown>);
  });
  return {
    calls: () => fake.mock.calls.map(([command, args]) => [command, args ?? {}] as const),
    callsOf: (command: string) => fake.mock.calls.filter(([name]) => name === command).map(([, args]) => args ?? {}),
  };
}

/**
 * Resolves once every reply the fake native side has given so far has been handled and
 * drawn: its answers settle as promises, and a task of the event loop runs only after
 * every promise callback queued before it.
 */
export async function afterGivenReplies(): Promise<void> {
  await act(async () => {
    await new Promise<void>((resolve) => setTimeout(resolve, 0));
  });
}

/** The answers a quiet start-up gets: no update, the window calls accepted. */
export const quietStartup: Record<string, Answer> = {
  "plugin:updater|check": () => null,
  "plugin:app|version": () => "1.1.1-rc1",
  set_window: () => true,
  close_splashscreen: () => null,
  check_credentials: () => false,
  set_credentials: () => true,
};

type StoredRecord = { [key: string]: unknown };

/** A copy as it would cross the wire: members holding undefined are dropped. */
const wire = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

const notFound = () => Promise.reject("Request failed with status code: 404");

/**
 * A small backend in memory behind the record commands, so that a test can save a record
 * and read it back. Devices are keyed by unique ID; groups and users get numeric ids.
 * Spread `answers` into `fakeNativeSide`; the lists show what the backend holds now.
 */
export function fakeBackend(seed: { devices?: StoredRecord[]; groups?: StoredRecord[]; users?: StoredRecord[] } = {}) {
  const devices = new Map<string, StoredRecord>((seed.devices ?? []).map((device) => [String(device.uniqueId), wire(device)]));
  const groups = new Map<string, StoredRecord>((seed.groups ?? []).map((group) => [String(group.id), wire(group)]));
  const users = new Map<string, StoredRecord>((seed.users ?? []).map((user) => [String(user.id), wire(user)]));
  let nextId = Math.max(0, ...[...groups.keys(), ...users.keys()].map(Number)) + 1;

  const one = (store: Map<string, StoredRecord>, id: unknown) => {
    const found = store.get(String(id));
    return found ? [wire(found)] : [];
  };
  const create = (store: Map<string, StoredRecord>, data: unknown) => {
    const id = nextId++;
    store.set(String(id), { ...wire(data as StoredRecord), id });
    return { id };
  };
  const replace = (store: Map<string, StoredRecord>, id: unknown, data: unknown, idField = "id") => {
    const stored = store.get(String(id));
    if (!stored) return notFound();
    store.set(String(id), { ...wire(data as StoredRecord), [idField]: stored[idField] });
    return null;
  };
  const remove = (store: Map<string, StoredRecord>, id: unknown) => (store.delete(String(id)) ? null : notFound());

  const answers: Record<string, Answer> = {
    get_list_device: () => wire([...devices.values()]),
    get_list_device_v2: ({ page, limit, search }) => {
      const text = (search as { device_unique_id?: string } | undefined)?.device_unique_id ?? "";
      const found = [...devices.values()].filter((device) => String(device.uniqueId).includes(text));
      const size = Number(limit) || 10;
      const first = ((Number(page) || 1) - 1) * size;
      return { count: { count: found.length }, data: wire(found.slice(first, first + size)) };
    },
    get_single_device: ({ id }) => one(devices, id),
    create_device: ({ data }) => {
      const device = wire(data as StoredRecord);
      if (devices.has(String(device.uniqueId))) return Promise.reject("Request failed with status code: 409");
      devices.set(String(device.uniqueId), device);
      return device;
    },
    update_device: ({ uniqueId, data }) => replace(devices, uniqueId, data, "uniqueId"),
    delete_device: ({ id }) => remove(devices, id),
    get_list_group: () => wire([...groups.values()]),
    get_single_group: ({ id }) => one(groups, id),
    create_group: ({ data }) => create(groups, data),
    update_group: ({ id, data }) => replace(groups, id, data),
    delete_group_with_id: ({ id }) => remove(groups, id),
    get_list_user: () => wire([...users.values()].map(({ password: _, ...user }) => user)),
    get_single_user: ({ id }) => one(users, id).map(({ password: _, ...user }) => user),
    create_user: ({ data }) => create(users, data),
    update_user: ({ id, data }) => {
      // The empty password keeps the stored one, as the backend does.
      const edited = { ...(data as StoredRecord) };
      if (edited.password === "") edited.password = users.get(String(id))?.password;
      return replace(users, id, edited);
    },
    delete_user: ({ id }) => remove(users, id),
  };

  return {
    answers,
    devices: () => wire([...devices.values()]),
    groups: () => wire([...groups.values()]),
    users: () => wire([...users.values()]),
  };
}
