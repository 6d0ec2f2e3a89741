// Cached command calls: SWR with its default settings, keyed by [command, arguments],
// so equal calls from several components share one entry and one fetch.
import useSWR, { type SWRResponse } from "swr";
import { invoke, type JsonObject } from "./shell";
import type { CommandArgs, CommandName, CommandReply } from "./commands";

type Key<K extends CommandName> = readonly [K, CommandArgs<K> | undefined];

function fetchCommand<K extends CommandName>([command, args]: Key<K>): Promise<CommandReply<K>> {
  return invoke<CommandReply<K>>(command, (args ?? {}) as JsonObject);
}

export function useCommandQuery<K extends CommandName>(
  command: K,
  args: CommandArgs<K>,
): SWRResponse<CommandReply<K>, unknown> {
  return useSWR<CommandReply<K>, unknown, Key<K>>([command, args], fetchCommand);
}

export interface CommandResource<K extends CommandName> {
  data: CommandReply<K> | undefined;
  fetching: boolean;
  error: unknown;
  update: (args: CommandArgs<K>) => Promise<CommandReply<K>>;
  /** Puts a reply known to be current (such as what was just saved) into the entry, without a fetch. */
  keep: (reply: CommandReply<K>) => void;
}

export function useCommandResource<K extends CommandName>(command: K, args?: CommandArgs<K>): CommandResource<K> {
  const { data, error, mutate } = useSWR<CommandReply<K>, unknown, Key<K>>([command, args], fetchCommand);
  return {
    data,
    fetching: data === undefined,
    error,
    update: async (newArgs) => {
      const reply = await invoke<CommandReply<K>>(command, newArgs as JsonObject);
      await mutate(reply, { revalidate: false });
      return reply;
    },
    keep: (reply) => void mutate(reply, { revalidate: false }),
  };
}
