import { useEffect } from "react";
import { useMap } from "react-leaflet";

export interface MapFlyToProps {
  lat: number | undefined;
  lon: number | undefined;
}

/** Flies the enclosing map to (lat, lon) at its current zoom; a missing coordinate counts as 0. */
export function MapFlyTo({ lat, lon }: MapFlyToProps) {
  const map = useMap();
  useEffect(() => {
    map.flyTo([lat || 0, lon || 0], map.getZoom());
  }, [map, lat, lon]);
  return null;
}
