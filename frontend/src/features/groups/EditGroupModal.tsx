import { useContext } from "react";
import { Modal, ModalHeader } from "flowbite-react";
import { toast } from "sonner";
import { reloadPage } from "@/shared/full-load";
import { PageContext } from "@/shared/forms/PageContext";
import { callCommand } from "@/page-api/commands";
import { useBusy } from "@/shared/forms/use-busy";
import type { JsonObject } from "@/page-api/shell";
import { useSelectedRecord } from "@/shared/record-list/use-selected-record";
import { GroupForm } from "./GroupForm";
import type { Group } from "./group-record";

export function EditGroupModal() {
  const screen = useContext(PageContext).group;
  const { record: group, reload } = useSelectedRecord<Group>("get_single_group", screen?.selectedID ?? null);
  const saving = useBusy();
  const close = () => screen?.setOpenEditModal(false);

  const save = async (data: JsonObject) => {
    try {
      if (!group) throw new Error("no group is loaded");
      await callCommand("update_group", { id: String(group.id), data });
      reload();
      toast.success("Success Update Group", { duration: 5000 });
      reloadPage();
    } catch (error) {
      console.error("updating the group failed:", error);
      toast.error("Failed to Update Group", { duration: 5000 });
    }
  };

  return (
    <Modal show={screen?.openEditModal ?? false} onClose={close} dismissible>
      <ModalHeader>Edit Group</ModalHeader>
      {/* Built anew once the group arrives, so the inputs start from its values. */}
      <GroupForm key={group ? String(group.id) : ""} id="edit-group" group={group} saveLabel="Edit Group" busy={saving.busy} onSave={(data) => void saving.run(() => save(data))} onCancel={close} />
    </Modal>
  );
}
