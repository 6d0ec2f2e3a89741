// The groups of the backend, paged and searched on the page's side, with the modals
// that add, edit and delete a group.
import { useContext, useMemo, useState } from "react";
import { toast } from "sonner";
import { PageContext, type PageContextValue } from "@/forms/PageContext";
import { callCommand } from "@/page-api/commands";
import { askUser } from "@/screens/record-list/ask-user";
import { RecordListView, type Column } from "@/screens/record-list/RecordListView";
import { useRecordList } from "@/screens/record-list/use-record-list";
import { AddGroupModal } from "./AddGroupModal";
import { EditGroupModal } from "./EditGroupModal";
import type { Group } from "./group-record";

const columns: Column<Group>[] = [{ header: "Name", cell: (group) => group.name }];

export function GroupsPage() {
  const outer = useContext(PageContext);
  const list = useRecordList<Group>(() => callCommand("get_list_group"));
  const [openModal, setOpenModal] = useState(false);
  const [openEditModal, setOpenEditModal] = useState(false);
  const [selectedID, setSelectedID] = useState<Group["id"] | null>(null);
  const { load } = list;

  const context = useMemo<PageContextValue>(
    () => ({ ...outer, group: { openModal, setOpenModal, callApi: () => void load(), openEditModal, setOpenEditModal, selectedID } }),
    [outer, openModal, openEditModal, selectedID, load],
  );

  const remove = async (group: Group) => {
    if (!(await askUser("Are you sure to delete this Group?"))) return;
    try {
      await callCommand("delete_group_with_id", { id: String(group.id) });
      void load();
      toast.success("Success to Delete Group", { duration: 5000 });
    } catch (error) {
      console.error("deleting the group failed:", error);
      toast.error("Failed to Delete Group", { duration: 5000 });
    }
  };

  return (
    <PageContext.Provider value={context}>
      <RecordListView
        title="Groups"
        list={list}
        columns={columns}
        rowKey={(group) => String(group.id)}
        onEdit={(group) => {
          setSelectedID(group.id);
          setOpenEditModal(true);
        }}
        onDelete={(group) => void remove(group)}
        onAdd={() => setOpenModal((shown) => !shown)}
      />
      <AddGroupModal />
      <EditGroupModal />
    </PageContext.Provider>
  );
}
