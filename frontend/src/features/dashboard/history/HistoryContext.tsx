// Hands the history modal the device chosen on the dashboard and its open state.
import { createContext, type Dispatch, type SetStateAction } from "react";

/** What the history reads of the chosen device; the dashboard's record carries more. */
export interface HistoryDevice {
  device_unique_id: string;
}

export interface HistoryState {
  selectedDevice: HistoryDevice;
  openModal: boolean;
  setOpenModal: Dispatch<SetStateAction<boolean>>;
}

export const HistoryContext = createContext<{ history: HistoryState } | null>(null);
