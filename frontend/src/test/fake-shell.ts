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
