// Cached command calls: SWR, keyed by [command, arguments], so equal calls from several
// components share one entry and one fetch. Every screen loads its data through these: a
// reply is kept under the key it was asked for, so a reply that comes after a newer call
// (other arguments, or a reload of the same ones) never replaces what the newer one shows.
import { createElement, type ReactNode } from "react";
import useSWR, { SWRConfig, type SWRConfiguration, type SWRResponse } from "swr";
import { invoke, type JsonObject, type JsonValue } from "./shell";
import type { CommandArgs, CommandName, CommandReply } from "./commands";

const freshCache = { provider: () => new Map() };

/**
 * A cache of its own for what is drawn inside: the signed-in layout has one for each
 * sign-in, so nothing one account was answered is shown to the next.
 */
export function CommandCache({ children }: { children: ReactNode }) {
  return createElement(SWRConfig, { value: freshCache }, children);
}

type Key<K extends CommandName> = readonly [K, CommandArgs<K> | undefined];

function fetchCommand<K extends CommandName>([command, args]: Key<K>): Promise<CommandReply<K>> {
  return invoke<CommandReply<K>>(command, (args ?? {}) as JsonObject);
}

export type QueryOptions<K extends CommandName> = Pick<
  SWRConfiguration<CommandReply<K>, unknown>,
  "keepPreviousData" | "onError" | "onSuccess" | "revalidateOnFocus" | "revalidateOnReconnect" | "shouldRetryOnError" | "dedupingInterval"
>;

/**
 * A screen's own load: it runs each time the screen is shown with the key (drawing what the
 * cache holds meanwhile) and again when the screen asks (`mutate`), not on a return to the
 * window; a failure is reported once, not retried.
 */
export const screenLoad = {
  revalidateOnFocus: false,
  revalidateOnReconnect: false,
  shouldRetryOnError: false,
  dedupingInterval: 0,
} as const;

/** `args` null asks for nothing (yet); the answer's data is then absent. */
export function useCommandQuery<K extends CommandName>(
  command: K,
  args: CommandArgs<K> | null,
  options?: QueryOptions<K>,
): SWRResponse<CommandReply<K>, unknown> {
  return useSWR<CommandReply<K>, unknown, Key<K> | null>(args === null ? null : [command, args], fetchCommand, options);
}

/** One command call of a sequence: its name and arguments. */
export type CommandCall = { [K in CommandName]: readonly [K, CommandArgs<K>] }[CommandName];

/** The replies of a sequence, with the calls they answer (so a kept earlier answer says what it is). */
export interface SequenceReplies {
  calls: readonly CommandCall[];
  replies: JsonValue[];
}

async function fetchSequence([, ...calls]: readonly ["sequence", ...CommandCall[]]): Promise<SequenceReplies> {
  const replies: JsonValue[] = [];
  for (const [command, args] of calls) replies.push(await invoke<JsonValue>(command, args as JsonObject));
  return { calls, replies };
}

/**
 * Several commands as one cached entry, called one after another, each once the one before
 * has answered; a rejection of any of them fails the whole. `calls` null asks for nothing.
 */
export function useCommandSequence(
  calls: readonly CommandCall[] | null,
  options?: Pick<SWRConfiguration<SequenceReplies, unknown>, keyof QueryOptions<CommandName>>,
): SWRResponse<SequenceReplies, unknown> {
  return useSWR<SequenceReplies, unknown, readonly ["sequence", ...CommandCall[]] | null>(
    calls === null ? null : ["sequence", ...calls],
    fetchSequence,
    options,
  );
}
