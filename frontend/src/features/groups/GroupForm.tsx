// The fields both group modals share; the modal supplies heading, values and buttons.
import { useRef, type FormEvent, type ReactNode } from "react";
import { ModalBody, ModalFooter } from "flowbite-react";
import { AppButton } from "@/shared/forms/AppButton";
import { AttributesEditor } from "@/shared/forms/AttributesEditor";
import { TextField } from "@/shared/forms/TextField";
import type { JsonObject } from "@/page-api/shell";
import { groupRecord, type Group } from "./group-record";
import { modalFormClassName } from "@/shared/forms/modal-form";

export interface GroupFormProps {
  id: string;
  group?: Group | null;
  saveLabel: ReactNode;
  /** A save is under way: its button shows it and takes no click. */
  busy?: boolean;
  onSave: (record: JsonObject) => void;
  onCancel: () => void;
}

export function GroupForm({ id, group, saveLabel, busy = false, onSave, onCancel }: GroupFormProps) {
  const formRef = useRef<HTMLFormElement>(null);
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSave(groupRecord(event.currentTarget));
  };
  return (
    <form className={modalFormClassName} ref={formRef} onSubmit={submit}>
      <ModalBody>
        <div className="flex flex-col gap-4">
          <TextField
            id={`${id}-name`}
            label="Group Name"
            name="name"
            placeholder="Input Group Name"
            defaultValue={group?.name ?? ""}
            required
          />
          <AttributesEditor defaultValue={group?.attributes ?? undefined} formRef={formRef} />
        </div>
      </ModalBody>
      <ModalFooter>
        <AppButton type="submit" busy={busy}>
          {saveLabel}
        </AppButton>
        <AppButton color="gray" onClick={onCancel}>
          Cancel
        </AppButton>
      </ModalFooter>
    </form>
  );
}
