import { useContext } from "react";
import { PageContext } from "@/shared/forms/PageContext";
import { callCommand } from "@/page-api/commands";
import { useSelectedRecord } from "@/shared/record-list/use-selected-record";
import { UserFormModal } from "./UserFormModal";
import { editedUserRecord, type User } from "./user-record";

export function EditUserModal() {
  const screen = useContext(PageContext).user;
  const { record: user, reload } = useSelectedRecord<User>("get_single_user", screen?.selectedID ?? null);

  const updateUser = async (data: FormData) => {
    if (!user) throw new Error("no user is loaded");
    await callCommand("update_user", { id: String(user.id), data: editedUserRecord(data, user) });
    reload();
  };

  return (
    <UserFormModal
      id="edit-user"
      show={screen?.openEditModal ?? false}
      onClose={() => screen?.setOpenEditModal(false)}
      heading="Edit User"
      saveLabel="Update User"
      editing
      user={user}
      send={updateUser}
      texts={{ saved: "Success Update User", failed: "Failed to update User" }}
    />
  );
}
