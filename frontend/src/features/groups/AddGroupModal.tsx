import { useContext } from "react";
import { Modal, ModalHeader } from "flowbite-react";
import { toast } from "sonner";
import { PageContext } from "@/shared/forms/PageContext";
import { callCommand } from "@/page-api/commands";
import { useBusy } from "@/shared/forms/use-busy";
import type { JsonObject } from "@/page-api/shell";
import { GroupForm } from "./GroupForm";

export function AddGroupModal() {
  const screen = useContext(PageContext).group;
  const close = () => screen?.setOpenModal(false);
  const saving = useBusy();

  const save = async (data: JsonObject) => {
    try {
      await callCommand("create_group", { data });
      close();
      toast.success("Success create Group", { duration: 5000 });
      screen?.callApi();
    } catch (error) {
      console.error("creating the group failed:", error);
      toast.error("Failed to create Group", { duration: 5000 });
    }
  };

  return (
    <Modal show={screen?.openModal ?? false} onClose={close} dismissible>
      <ModalHeader>Add Group</ModalHeader>
      <GroupForm id="add-group" saveLabel="Create Group" busy={saving.busy} onSave={(data) => void saving.run(() => save(data))} onCancel={close} />
    </Modal>
  );
}
