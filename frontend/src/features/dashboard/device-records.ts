// The device records as the dashboard reads them, and where a device is on the map.
import type { JsonValue } from "@/page-api/shell";
import { isJsonObject, type JsonRecord } from "@/shared/json";

export type LatestData = JsonRecord;

export interface DeviceRecord {
  uniqueId: string;
  latestData?: LatestData | null;
  recvServerTime?: string | null;
  middlewares?: JsonValue;
  [member: string]: JsonValue | undefined;
}

/** The record of the chosen device, with what the history reads added. */
export interface SelectedDevice extends DeviceRecord {
  properties: LatestData;
  device_unique_id: string;
}

/** A latitude and longitude; a member is undefined when the data gives none. */
export interface Centre {
  lat: number | undefined;
  lon: number | undefined;
}

function coordinate(value: JsonValue | undefined): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

/** Trackers report either lat/lon or latitude/longitude; a zero lat or lon counts as not given. */
export function devicePosition(data: LatestData): Centre {
  const lat = coordinate(data.lat);
  const lon = coordinate(data.lon);
  return {
    lat: lat !== undefined && lat !== 0 ? lat : coordinate(data.latitude),
    lon: lon !== undefined && lon !== 0 ? lon : coordinate(data.longitude),
  };
}

export function hasLatestData(device: DeviceRecord): device is DeviceRecord & { latestData: LatestData } {
  return isJsonObject(device.latestData);
}

/** A latitude and longitude a map can stand on: finite, within ±90 and ±180 degrees. */
export function mapPosition(lat: unknown, lon: unknown): [number, number] | null {
  const within = (value: unknown, limit: number): value is number =>
    typeof value === "number" && Number.isFinite(value) && Math.abs(value) <= limit;
  return within(lat, 90) && within(lon, 180) ? [lat, lon] : null;
}

/** Where a device's latest data puts it, if that is a place on the map. */
export function placeOf(device: DeviceRecord): [number, number] | null {
  if (!hasLatestData(device)) return null;
  const { lat, lon } = devicePosition(device.latestData);
  return mapPosition(lat, lon);
}

export interface MarkerPlace {
  device: DeviceRecord;
  position: [number, number];
}

/** One place per device whose latest data gives a usable position, in list order. */
export function markerPlaces(devices: readonly DeviceRecord[]): MarkerPlace[] {
  const places: MarkerPlace[] = [];
  for (const device of devices) {
    // A device without a place on the map gets no marker; it stays selectable.
    const position = placeOf(device);
    if (position !== null) places.push({ device, position });
  }
  return places;
}

/** The list reply as device records; anything that is not a record with a unique ID is left out. */
export function deviceList(reply: JsonValue): DeviceRecord[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter((item) => isJsonObject(item) && typeof item.uniqueId === "string") as DeviceRecord[];
}

export function selectedDevice(record: DeviceRecord): SelectedDevice {
  return { ...record, properties: hasLatestData(record) ? record.latestData : {}, device_unique_id: record.uniqueId };
}
