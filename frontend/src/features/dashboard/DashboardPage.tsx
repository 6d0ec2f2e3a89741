import { useMemo, useState } from "react";
import { SelectField, type SelectOption } from "@/shared/forms/SelectField";
import { HistoryContext } from "./history/HistoryContext";
import { HistoryModal } from "./history/HistoryModal";
import { DeviceMap } from "./DeviceMap";
import { FleetLayer } from "./FleetLayer";
import { LatestDataCard } from "./LatestDataCard";
import { MapFlyTo } from "./MapFlyTo";
import { initialCentre, useDashboardData } from "./use-dashboard-data";

export function DashboardPage() {
  const { devices, selected, centre, selectDevice } = useDashboardData();
  const [openModal, setOpenModal] = useState(false);

  const options = useMemo<SelectOption[]>(() => devices.map((d) => ({ label: d.uniqueId, value: d.uniqueId })), [devices]);
  const history = useMemo(
    () => (selected ? { history: { selectedDevice: selected, openModal, setOpenModal } } : null),
    [selected, openModal],
  );
  const value = selected ? { label: selected.uniqueId, value: selected.uniqueId } : null;

  return (
    <div className="m-4 flex flex-col gap-4">
      {history && (
        <HistoryContext.Provider value={history}>
          <HistoryModal />
        </HistoryContext.Provider>
      )}
      <section className="relative z-[2] rounded-lg bg-white p-4 shadow">
        <SelectField
          id="select-device"
          label="Select Device"
          data={options}
          value={value}
          onChange={(option) => {
            if (option) selectDevice(option.value);
          }}
        />
      </section>
      {selected && <LatestDataCard device={selected} onToggleHistory={() => setOpenModal((open) => !open)} />}
      <section className="rounded-lg bg-white p-4 shadow">
        <h1 className="text-2xl font-semibold text-black">Dashboard</h1>
        <hr className="my-2 border-gray-200" />
        <DeviceMap center={initialCentre} zoom={11}>
          <MapFlyTo lat={centre.lat} lon={centre.lon} />
          <FleetLayer devices={devices} onSelect={selectDevice} />
        </DeviceMap>
        <p className="mt-2 text-sm text-slate-500 italic">This map is not Real-Time</p>
      </section>
    </div>
  );
}
