// Settings of the page, fixed at build time (see settings/.env).

export type StorageEnvironment = "development" | "staging" | "production";

function storageEnvironment(value: string | undefined): StorageEnvironment {
  if (value === "development" || value === "staging" || value === "production") return value;
  throw new Error(`unknown storage environment: ${String(value)}`);
}

function scrambleKey(value: string | undefined): string {
  // Each key unit must fit a byte, or scrambled values could not be stored at all.
  const fits = value !== undefined && value.length === 16 && Array.from({ length: 16 }, (_, i) => value.charCodeAt(i)).every((c) => c <= 0xff);
  if (!fits) throw new Error("the storage scramble key must be 16 characters below U+0100");
  return value;
}

export const settings = {
  storageEnvironment: storageEnvironment(import.meta.env.VITE_STORAGE_ENVIRONMENT),
  scrambleKey: scrambleKey(import.meta.env.VITE_STORAGE_SCRAMBLE_KEY),
  makerName: import.meta.env.VITE_MAKER_NAME ?? "",
  mapTileServer: (import.meta.env.VITE_MAP_TILE_SERVER || "https://tile.openstreetmap.org").replace(/\/+$/, ""),
} as const;
