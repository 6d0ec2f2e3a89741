// The dashboard's data: the devices and the user's location, loaded once each time it is
// shown, and the device the user chose.
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { screenLoad, useCommandQuery } from "@/page-api/hooks";
import type { JsonValue } from "@/page-api/shell";
import { WindowLabel } from "@/stores/window-label";
import { isJsonObject } from "@/shared/json";
import { deviceList, mapPosition, placeOf, selectedDevice, type Centre, type DeviceRecord } from "./device-records";

export const initialCentre: [number, number] = [-6.2, 106.816666];

export const fetchFailureText = "Failed to Fetch Data";

/** The location reply as a place on the map; anything else is a failed lookup. */
export function locationCentre(reply: JsonValue | undefined): Centre | null {
  const position = isJsonObject(reply) ? mapPosition(reply.lat, reply.lon) : null;
  return position && { lat: position[0], lon: position[1] };
}

function firstDevice(reply: JsonValue | undefined): DeviceRecord | undefined {
  return deviceList(Array.isArray(reply) ? reply.slice(0, 1) : [])[0];
}

const warn = () => toast.warning(fetchFailureText, { duration: 5000 });

export function useDashboardData() {
  const [centre, setCentre] = useState<Centre>({ lat: initialCentre[0], lon: initialCentre[1] });
  const [chosen, setChosen] = useState<string | null>(null);

  // The hidden main window draws the dashboard during start-up; it must not load then.
  const label = useCommandQuery("current_window", {}, {
    ...screenLoad,
    onError: (error) => console.error("asking for the window's label failed:", error),
  });
  const shown = label.data !== undefined && label.data !== WindowLabel.SPLASHSCREEN;
  const list = useCommandQuery("get_list_device", shown ? {} : null, {
    ...screenLoad,
    onError: (error) => {
      console.error("loading the devices failed:", error);
      warn();
    },
  });
  const devices = useMemo(() => (list.data === undefined ? [] : deviceList(list.data)), [list.data]);
  // The fleet is drawn at once; the location, which may take as long as its time-out, only
  // moves the map when it answers with a place on it.
  useCommandQuery("get_location", list.data !== undefined ? {} : null, {
    ...screenLoad,
    onSuccess: (reply) => {
      const location = locationCentre(reply);
      if (location !== null) return setCentre(location);
      console.error("the location reply is no place on the map");
      warn();
    },
    onError: (error) => {
      console.error("looking up the location failed:", error);
      warn();
    },
  });

  // The chosen device, kept on screen while the next choice loads.
  const single = useCommandQuery("get_single_device", chosen === null ? null : { id: chosen }, {
    ...screenLoad,
    keepPreviousData: true,
    onSuccess: (reply) => {
      const record = firstDevice(reply);
      if (record === undefined) {
        console.error(`no device record for ${chosen}`);
        return setChosen(null);
      }
      const place = placeOf(record);
      if (place !== null) setCentre({ lat: place[0], lon: place[1] });
    },
    onError: (error) => {
      console.error("loading the device failed:", error);
      setChosen(null);
    },
  });
  const record = chosen === null ? undefined : firstDevice(single.data);
  const selected = useMemo(() => (record === undefined ? null : selectedDevice(record)), [record]);

  const selectDevice = (uniqueId: string) => {
    // The same device chosen again is asked for again.
    if (uniqueId === chosen) void single.mutate();
    else setChosen(uniqueId);
  };

  return { devices, selected, centre, selectDevice };
}
