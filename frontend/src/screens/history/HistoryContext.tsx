// Hands the history modal the device chosen on the dashboard and its open state.
import { createContext, type Dispatch, type SetStateAction } from "react";
import type { SelectedDevice } from "@/screens/dashboard/device-records";

export interface HistoryState {
  selectedDevice: SelectedDevice;
  openModal: boolean;
  setOpenModal: Dispatch<SetStateAction<boolean>>;
}

export const HistoryContext = createContext<{ history: HistoryState } | null>(null);
