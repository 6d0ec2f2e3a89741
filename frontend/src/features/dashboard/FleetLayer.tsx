// The fleet on the map: one marker per placed device, all in one cluster group, built as
// Leaflet layers and added in bulk. A large fleet goes in slices, so the page keeps
// answering while it loads; a marker's popup is made when it is first opened.
//
// Each step of the drawing is a task of its own, so the page answers and draws between them:
// the list may be rendered in the very task that brought (and parsed) its reply. No step
// waits for a frame: the dashboard's first paint can take hundreds of milliseconds, and the
// fleet is made and clustered meanwhile.
import { useEffect, useRef, useState } from "react";
import L from "leaflet";
import "leaflet.markercluster";
import "leaflet.markercluster/dist/MarkerCluster.css";
import "leaflet.markercluster/dist/MarkerCluster.Default.css";
import { useMap } from "react-leaflet";
import { inNextTask } from "@/shared/next-task";
import { markerPlaces, type DeviceRecord, type MarkerPlace } from "./device-records";
import { markerIcon } from "./marker-icons";

// Slices of at most about 50 ms of clustering, each followed by a moment for the page.
// The cluster group shows nothing of a call until its last slice is done, so a large
// fleet goes in two calls: a head small enough for one slice, drawn at once, then the rest,
// whose markers are made beforehand in slices of the same length.
const headSize = 500;
const sliceMs = 50;
const loading: L.MarkerClusterGroupOptions = { chunkedLoading: true, chunkInterval: sliceMs, chunkDelay: 1 };

// The group's slices go on in timers; once the group is off the map (the page was left
// while a fleet was loading) the markers still waiting are dropped instead of placed.
const FleetGroup = L.MarkerClusterGroup.extend({
  _addLayer(this: L.MarkerClusterGroup & { _map: L.Map | null }, layer: L.Marker, zoom: number) {
    if (this._map) L.MarkerClusterGroup.prototype._addLayer.call(this, layer, zoom);
  },
}) as unknown as new (options: L.MarkerClusterGroupOptions) => L.MarkerClusterGroup;

declare module "leaflet" {
  interface MarkerClusterGroup {
    _addLayer(layer: Marker, zoom: number): void;
  }
}

// The unique ID as text, never as markup.
function popupText(text: string): HTMLElement {
  const node = document.createElement("span");
  node.textContent = text;
  return node;
}

export interface FleetLayerProps {
  devices: readonly DeviceRecord[];
  /** A marker was clicked: the device's unique ID. */
  onSelect: (uniqueId: string) => void;
}

export function FleetLayer({ devices, onSelect }: FleetLayerProps) {
  const map = useMap();
  const [group] = useState(() => new FleetGroup(loading));
  const select = useRef(onSelect);
  useEffect(() => {
    select.current = onSelect;
  }, [onSelect]);

  useEffect(() => {
    map.addLayer(group);
    return () => {
      map.removeLayer(group);
    };
  }, [map, group]);

  useEffect(() => {
    const icon = markerIcon();
    const owners = new WeakMap<L.Layer, DeviceRecord>();
    const toMarker = ({ device, position }: MarkerPlace) => {
      const marker = L.marker(position, { icon });
      owners.set(marker, device);
      return marker;
    };
    // A click on a marker (clusters fire "clusterclick") selects its device; the first one
    // also gives the marker its popup, which then opens and closes as Leaflet's do.
    const onClick = (event: L.LeafletEvent) => {
      const marker = (event as L.LeafletEvent & { layer: L.Marker }).layer;
      const device = owners.get(marker);
      if (device === undefined) return;
      if (marker.getPopup() === undefined) marker.bindPopup(popupText(device.uniqueId)).openPopup();
      select.current(device.uniqueId);
    };
    group.on("click", onClick);
    // Each step in a task of its own: the head's markers, made and added; the rest's
    // markers, made a slice a task; then the rest in one call, clustered in slices.
    let cancel = () => {};
    const next = (step: () => void) => (cancel = inNextTask(step));
    next(() => {
      const places = markerPlaces(devices);
      group.addLayers(places.slice(0, headSize).map(toMarker));
      const rest: L.Marker[] = [];
      const makeRest = () => {
        const start = performance.now();
        while (headSize + rest.length < places.length && performance.now() - start < sliceMs) {
          const from = headSize + rest.length;
          for (const place of places.slice(from, from + 500)) rest.push(toMarker(place));
        }
        next(headSize + rest.length < places.length ? makeRest : () => group.addLayers(rest));
      };
      if (places.length > headSize) next(makeRest);
    });
    return () => {
      cancel();
      group.off("click", onClick);
      group.clearLayers();
    };
  }, [group, devices]);

  return null;
}
