// What a record list screen keeps besides its list: the two modals' flags, the record
// chosen for editing, and the delete with its question and toasts.
import { useMemo, useState } from "react";
import { toast } from "sonner";
import { askUser } from "@/page-api/plugins";
import type { ListScreenState } from "@/shared/forms/PageContext";
import { useBusyKeys } from "@/shared/forms/use-busy";
import { useRecordList, type ListCommand, type RecordList } from "./use-record-list";

export interface ListedRecord {
  id: number | string;
}

export interface ListScreenOptions {
  listCommand: ListCommand;
  deleteOne: (id: string) => Promise<unknown>;
  texts: { deleteQuestion: string; deleted: string; deleteFailed: string };
}

export interface ListScreen<R extends ListedRecord> {
  list: RecordList<R>;
  /** The screen's member of the page context, for its modals. */
  shared: ListScreenState<R["id"]>;
  rowKey: (record: R) => string;
  onEdit: (record: R) => void;
  onDelete: (record: R) => void;
  /** Whether the row's delete (its question, then the call) is under way. */
  deleting: (record: R) => boolean;
  onAdd: () => void;
}

export function useListScreen<R extends ListedRecord>({ listCommand, deleteOne, texts }: ListScreenOptions): ListScreen<R> {
  const list = useRecordList<R>(listCommand);
  const deletes = useBusyKeys();
  const [openModal, setOpenModal] = useState(false);
  const [openEditModal, setOpenEditModal] = useState(false);
  const [selectedID, setSelectedID] = useState<R["id"] | null>(null);
  const { load } = list;

  const shared = useMemo<ListScreenState<R["id"]>>(
    () => ({ openModal, setOpenModal, callApi: () => void load(), openEditModal, setOpenEditModal, selectedID }),
    [openModal, openEditModal, selectedID, load],
  );
  const rowKey = (record: R) => String(record.id);

  const remove = async (record: R) => {
    if (!(await askUser(texts.deleteQuestion))) return;
    try {
      await deleteOne(String(record.id));
      void load();
      toast.success(texts.deleted, { duration: 5000 });
    } catch (error) {
      console.error("deleting failed:", error);
      toast.error(texts.deleteFailed, { duration: 5000 });
    }
  };

  return {
    list,
    shared,
    rowKey,
    onEdit: (record) => {
      setSelectedID(record.id);
      setOpenEditModal(true);
    },
    onDelete: (record) => void deletes.run(rowKey(record), () => remove(record)),
    deleting: (record) => deletes.isBusy(rowKey(record)),
    onAdd: () => setOpenModal((shown) => !shown),
  };
}
