import { plugin } from "@/page-api/plugins";

/** Shown wherever the version appears until the shell has told it. */
export const versionPlaceholder = "v0-dev";

export function getAppVersion(): Promise<string> {
  return plugin.appVersion();
}
