import { useContext } from "react";
import { PageContext } from "@/shared/forms/PageContext";
import { callCommand } from "@/page-api/commands";
import { UserFormModal } from "./UserFormModal";
import { newUserRecord } from "./user-record";

const createUser = (data: FormData) => callCommand("create_user", { data: newUserRecord(data, new Date()) });

export function AddUserModal() {
  const screen = useContext(PageContext).user;
  return (
    <UserFormModal
      id="add-user"
      show={screen?.openModal ?? false}
      onClose={() => screen?.setOpenModal(false)}
      heading="Add User"
      saveLabel="Add User"
      send={createUser}
      texts={{ saved: "Success create User", failed: "Failed to create User" }}
    />
  );
}
