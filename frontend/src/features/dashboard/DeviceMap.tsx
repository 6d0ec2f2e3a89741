import type { ReactNode } from "react";
import { MapContainer, TileLayer } from "react-leaflet";
import { settings } from "@/settings";

export interface DeviceMapProps {
  center: [number, number];
  zoom: number;
  children?: ReactNode;
}

/** The dashboard's map: 384 px high, under the select card so its options cover it. */
export function DeviceMap({ center, zoom, children }: DeviceMapProps) {
  return (
    <div className="overflow-auto">
      <MapContainer
        center={center}
        zoom={zoom}
        scrollWheelZoom
        attributionControl={false}
        className="relative z-[1] h-96 w-full"
      >
        <TileLayer url={`${settings.mapTileServer}/{z}/{x}/{y}.png`} subdomains={["a", "b", "c"]} />
        {children}
      </MapContainer>
    </div>
  );
}
