// Leaflet.markercluster as a react-leaflet layer: markers drawn inside it join the group.
import type { ReactNode } from "react";
import L from "leaflet";
import "leaflet.markercluster";
import "leaflet.markercluster/dist/MarkerCluster.css";
import "leaflet.markercluster/dist/MarkerCluster.Default.css";
import { createElementObject, createLayerComponent, extendContext, type LayerProps } from "@react-leaflet/core";

export type MarkerClusterGroupProps = LayerProps & { children?: ReactNode };

export const MarkerClusterGroup = createLayerComponent<L.MarkerClusterGroup, MarkerClusterGroupProps>(
  (_props, context) => {
    const group = L.markerClusterGroup();
    return createElementObject(group, extendContext(context, { layerContainer: group }));
  },
);
