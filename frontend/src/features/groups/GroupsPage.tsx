// The groups of the backend, paged and searched on the page's side, with the modals
// that add, edit and delete a group.
import { useContext } from "react";
import { PageContext } from "@/shared/forms/PageContext";
import { callCommand } from "@/page-api/commands";
import { RecordListView, type Column } from "@/shared/record-list/RecordListView";
import { useListScreen } from "@/shared/record-list/use-list-screen";
import { AddGroupModal } from "./AddGroupModal";
import { EditGroupModal } from "./EditGroupModal";
import type { Group } from "./group-record";

const columns: Column<Group>[] = [{ header: "Name", cell: (group) => group.name }];

const options = {
  listCommand: "get_list_group" as const,
  deleteOne: (id: string) => callCommand("delete_group_with_id", { id }),
  texts: {
    deleteQuestion: "Are you sure to delete this Group?",
    deleted: "Success to Delete Group",
    deleteFailed: "Failed to Delete Group",
  },
};

export function GroupsPage() {
  const outer = useContext(PageContext);
  const { shared, ...view } = useListScreen<Group>(options);
  return (
    <PageContext.Provider value={{ ...outer, group: shared }}>
      <RecordListView title="Groups" columns={columns} {...view} />
      <AddGroupModal />
      <EditGroupModal />
    </PageContext.Provider>
  );
}
