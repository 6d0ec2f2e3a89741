// Lets a list screen share its modal state, the selected record and its reload with
// the modals it opens.
import { createContext, type Dispatch, type SetStateAction } from "react";

export interface ModalState {
  openModal: boolean;
  setOpenModal: Dispatch<SetStateAction<boolean>>;
}

export interface ListScreenState<Id> extends ModalState {
  callApi: () => void;
  openEditModal: boolean;
  setOpenEditModal: Dispatch<SetStateAction<boolean>>;
  selectedID: Id | null;
}

export interface PageContextValue {
  group?: ListScreenState<string | number>;
  device?: ListScreenState<string> & { setSelectedID: Dispatch<SetStateAction<string | null>> };
  user?: ListScreenState<string | number>;
  editPassword?: ModalState;
}

export const PageContext = createContext<PageContextValue>({});
