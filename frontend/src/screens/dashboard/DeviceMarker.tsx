import { useMemo, type ReactNode } from "react";
import { icon as leafletIcon, type LeafletEventHandlerFnMap, type PointExpression } from "leaflet";
import { Marker, Popup } from "react-leaflet";

export type MarkerKind = "car" | "bike" | "boat" | "cargo" | "truck" | "marker";

interface MarkerImage {
  url: string;
  size: PointExpression;
  anchor: PointExpression;
}

// The vehicle images hang from their top left corner at their own size; the pin is centred.
const images: Record<MarkerKind, MarkerImage> = {
  car: { url: "/icon/Car.png", size: [26, 52], anchor: [0, 0] },
  bike: { url: "/icon/Bike.png", size: [38, 60], anchor: [0, 0] },
  boat: { url: "/icon/Boat.png", size: [40, 89], anchor: [0, 0] },
  cargo: { url: "/icon/Cargo.png", size: [48, 48], anchor: [0, 0] },
  truck: { url: "/icon/Truck.png", size: [38, 74], anchor: [0, 0] },
  marker: { url: "/icon/marker.svg", size: [40, 60], anchor: [20, 30] },
};

export function markerImage(kind: string | undefined): MarkerImage {
  return kind !== undefined && Object.hasOwn(images, kind) ? images[kind as MarkerKind] : images.marker;
}

export interface DeviceMarkerProps {
  position: [number, number];
  icon?: string;
  eventHandlers?: LeafletEventHandlerFnMap;
  children?: ReactNode;
}

export function DeviceMarker({ position, icon, eventHandlers, children }: DeviceMarkerProps) {
  const markerIcon = useMemo(() => {
    const image = markerImage(icon);
    return leafletIcon({ iconUrl: image.url, iconRetinaUrl: image.url, iconSize: image.size, iconAnchor: image.anchor, popupAnchor: [0, 0] });
  }, [icon]);
  return (
    <Marker position={position} icon={markerIcon} eventHandlers={eventHandlers}>
      <Popup>{children}</Popup>
    </Marker>
  );
}
