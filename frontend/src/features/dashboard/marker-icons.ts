// The marker images of the map, one Leaflet icon per kind shared by every marker of it.
import { icon as leafletIcon, type Icon, type PointExpression } from "leaflet";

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

function kindOf(kind: string | undefined): MarkerKind {
  return kind !== undefined && Object.hasOwn(images, kind) ? (kind as MarkerKind) : "marker";
}

const icons = new Map<MarkerKind, Icon>();

/** The icon of a kind ("marker" for none or an unknown one); the same image serves high resolution. */
export function markerIcon(kind?: string): Icon {
  const known = kindOf(kind);
  let made = icons.get(known);
  if (made === undefined) {
    const image = images[known];
    made = leafletIcon({ iconUrl: image.url, iconRetinaUrl: image.url, iconSize: image.size, iconAnchor: image.anchor, popupAnchor: [0, 0] });
    icons.set(known, made);
  }
  return made;
}
