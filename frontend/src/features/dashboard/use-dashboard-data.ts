// The dashboard's data: the devices and the user's location, loaded once when it is shown.
import { useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { callCommand } from "@/page-api/commands";
import type { JsonValue } from "@/page-api/shell";
import { WindowLabel } from "@/stores/window-label";
import { isJsonObject } from "@/shared/json";
import { deviceList, devicePosition, hasLatestData, selectedDevice, type Centre, type DeviceRecord, type SelectedDevice } from "./device-records";

export const initialCentre: [number, number] = [-6.2, 106.816666];

export const fetchFailureText = "Failed to Fetch Data";

function locationCentre(reply: JsonValue): Centre | null {
  if (!isJsonObject(reply)) return null;
  const number = (value: JsonValue | undefined) => (typeof value === "number" ? value : undefined);
  return { lat: number(reply.lat), lon: number(reply.lon) };
}

export function useDashboardData() {
  const [devices, setDevices] = useState<DeviceRecord[]>([]);
  const [selected, setSelected] = useState<SelectedDevice | null>(null);
  const [centre, setCentre] = useState<Centre>({ lat: initialCentre[0], lon: initialCentre[1] });
  // Only the latest choice may set the selection, whatever order the replies come in.
  const choice = useRef(0);

  useEffect(() => {
    let shown = true;
    void (async () => {
      // The hidden main window draws the dashboard during start-up; it must not load then.
      let label;
      try {
        label = await callCommand("current_window");
      } catch (error) {
        console.error("asking for the window's label failed:", error);
        return;
      }
      if (label === WindowLabel.SPLASHSCREEN) return;
      let list: DeviceRecord[];
      try {
        list = deviceList(await callCommand("get_list_device"));
      } catch (error) {
        console.error("loading the devices failed:", error);
        if (shown) toast.warning(fetchFailureText, { duration: 5000 });
        return;
      }
      if (!shown) return;
      // The fleet is drawn at once; the location, which may take as long as its time-out,
      // only moves the map when it answers.
      setDevices(list);
      let location: Centre | null = null;
      try {
        location = locationCentre(await callCommand("get_location"));
        if (location === null) console.error("the location reply is not an object");
      } catch (error) {
        console.error("looking up the location failed:", error);
      }
      if (!shown) return;
      if (location !== null) setCentre(location);
      else toast.warning(fetchFailureText, { duration: 5000 });
    })();
    return () => {
      shown = false;
    };
  }, []);

  const selectDevice = async (uniqueId: string) => {
    const mine = ++choice.current;
    try {
      const reply = await callCommand("get_single_device", { id: uniqueId });
      const record = deviceList(Array.isArray(reply) ? reply.slice(0, 1) : [])[0];
      if (record === undefined) throw new Error(`no device record for ${uniqueId}`);
      if (mine !== choice.current) return;
      if (hasLatestData(record)) setCentre(devicePosition(record.latestData));
      setSelected(selectedDevice(record));
    } catch (error) {
      console.error("loading the device failed:", error);
      if (mine === choice.current) setSelected(null);
    }
  };

  return { devices, selected, centre, selectDevice };
}
