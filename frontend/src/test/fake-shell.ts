// Test double of the shell's page API. Each test file mocks "@/page-api/shell" with
//   vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
// and then scripts the native side's answers here.
import { vi } from "vitest";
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

/** The answers a quiet start-up gets: no update, the window calls accepted. */
export const quietStartup: Record<string, Answer> = {
  "plugin:updater|check": () => null,
  "plugin:app|version": () => "1.1.1-rc1",
  set_window: () => true,
  close_splashscreen: () => null,
  check_credentials: () => false,
  set_credentials: () => true,
};
