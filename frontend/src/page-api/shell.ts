// The only door to the native side: the page API that the desktop shell injects
// before any page script runs. Everything else in the page goes through here.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };
export type JsonObject = { [key: string]: JsonValue | undefined };

export type InvokeArgs = JsonObject | Uint8Array | ArrayBuffer;
export type InvokeOptions = Record<string, unknown>;
export type Unlisten = () => void;
export interface ShellEvent<T> {
  event: string;
  payload: T;
}

interface ShellPageApi {
  invoke(command: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent<unknown>) => void): Promise<Unlisten>;
  os?: { platform?: string };
}

declare global {
  interface Window {
    __VK_SHELL__?: ShellPageApi;
  }
}

const unavailable = "the desktop shell's page API is not available";

function shell(): ShellPageApi | undefined {
  return typeof window === "undefined" ? undefined : window.__VK_SHELL__;
}

/** Calls a native command; resolves with its JSON reply, rejects with its error text. */
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  const api = shell();
  if (!api) return Promise.reject(unavailable);
  return api.invoke(command, args, options) as Promise<T>;
}

/** Follows an event channel of the native side until the returned function is called. */
export function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten> {
  const api = shell();
  if (!api) return Promise.reject(unavailable);
  return api.listen(event, handler as (event: ShellEvent<unknown>) => void);
}

/** The operating system's platform name as the os plugin reports it, e.g. "linux". */
export function osPlatform(): string | undefined {
  return shell()?.os?.platform;
}

/** The page-side name of a shell plugin's command. */
export function pluginCommand(plugin: string, command: string): string {
  return `plugin:${plugin}|${command}`;
}
