// The user accounts of the backend, paged and searched on the page's side, with the
// modals that add, edit and delete an account.
import { useContext } from "react";
import { PageContext } from "@/shared/forms/PageContext";
import { callCommand } from "@/page-api/commands";
import { RecordListView, type Column } from "@/shared/record-list/RecordListView";
import { useListScreen } from "@/shared/record-list/use-list-screen";
import { AddUserModal } from "./AddUserModal";
import { EditUserModal } from "./EditUserModal";
import type { User } from "./user-record";

const columns: Column<User>[] = [
  { header: "Name", cell: (user) => user.name },
  { header: "Email", cell: (user) => user.email },
];

const options = {
  listCommand: "get_list_user" as const,
  deleteOne: (id: string) => callCommand("delete_user", { id }),
  texts: {
    deleteQuestion: "Are you sure to delete this User?",
    deleted: "Success to Delete User",
    deleteFailed: "Failed to Delete User",
  },
};

export function UsersPage() {
  const outer = useContext(PageContext);
  const { shared, ...view } = useListScreen<User>(options);
  return (
    <PageContext.Provider value={{ ...outer, user: shared }}>
      <RecordListView title="Users" columns={columns} {...view} />
      <AddUserModal />
      <EditUserModal />
    </PageContext.Provider>
  );
}
