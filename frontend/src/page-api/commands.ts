// Typed calls of the program's own commands, by their names in the host's command
// table; the shell plugins' commands are in plugins.ts.
import { invoke, type JsonObject, type JsonValue } from "./shell";

export interface LoginRequest {
  email: string;
  password: string;
}
export interface SetCredentialsRequest {
  email: string;
  password: string;
  token: string;
}
export interface ChangePasswordRequest {
  username: string;
  old_password: string;
  new_password: string;
}

export interface UserRecord {
  name: string;
  email: string;
  phone: string | null;
  administrator: boolean;
  readonly: boolean;
  [member: string]: JsonValue | undefined;
}

export interface LoginResponse {
  state?: boolean | null;
  message?: string;
  user_data?: UserRecord;
  token?: string;
  refresh_token?: string;
  expired?: string;
}

type NoArgs = Record<string, never>;
type Id = { id: string };

/** Argument object and success reply of every command, by name. */
export interface CommandTable {
  greet: [{ name: string }, string];
  set_credentials: [{ data: SetCredentialsRequest }, boolean];
  check_credentials: [NoArgs, boolean];
  current_window: [NoArgs, string];
  set_window: [{ window: string }, boolean];
  close_splashscreen: [NoArgs, null];
  get_location: [NoArgs, JsonValue];
  login_process: [{ data: LoginRequest }, LoginResponse];
  get_list_middleware: [NoArgs, JsonValue];
  get_list_user: [NoArgs, JsonValue];
  create_user: [{ data: JsonObject }, JsonValue];
  update_user: [Id & { data: JsonObject }, JsonValue];
  get_single_user: [Id, JsonValue];
  delete_user: [Id, JsonValue];
  change_password: [{ data: ChangePasswordRequest }, JsonValue];
  get_list_device_v2: [{ page?: number | null; limit?: number | null; search?: { device_unique_id?: string | null } | null }, JsonValue];
  get_list_group: [NoArgs, JsonValue];
  create_group: [{ data: JsonObject }, JsonValue];
  update_group: [Id & { data: JsonObject }, JsonValue];
  get_single_group: [Id, JsonValue];
  delete_group_with_id: [Id, JsonValue];
  get_list_group_by_user: [Id, JsonValue];
  get_list_device: [NoArgs, JsonValue];
  get_single_device: [Id, JsonValue];
  create_device: [{ data: JsonObject }, JsonValue];
  update_device: [{ uniqueId: string; data: JsonObject }, JsonValue];
  delete_device: [Id, JsonValue];
  get_latest_device_data: [NoArgs, JsonValue];
  get_single_latest_data: [{ uniqueId: string; page?: number | null; start_date?: string; end_date?: string }, JsonValue];
  get_count_devices_data: [{ uniqueId: string }, JsonValue];
}

export type CommandName = keyof CommandTable;
export type CommandArgs<K extends CommandName> = CommandTable[K][0];
export type CommandReply<K extends CommandName> = CommandTable[K][1];

/** Calls one of the program's commands with its declared arguments. */
export function callCommand<K extends CommandName>(
  name: K,
  ...args: CommandArgs<K> extends NoArgs ? [] : [CommandArgs<K>]
): Promise<CommandReply<K>> {
  return invoke<CommandReply<K>>(name, (args[0] ?? {}) as JsonObject);
}
