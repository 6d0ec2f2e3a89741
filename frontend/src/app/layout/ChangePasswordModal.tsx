import { useContext, useState, type FormEvent } from "react";
import { useStore } from "@nanostores/react";
import { Modal, ModalBody, ModalFooter, ModalHeader } from "flowbite-react";
import { toast } from "sonner";
import { AppButton } from "@/shared/forms/AppButton";
import { PageContext } from "@/shared/forms/PageContext";
import { TextField } from "@/shared/forms/TextField";
import { formObject } from "@/shared/forms/form-values";
import { callCommand, type ChangePasswordRequest } from "@/page-api/commands";
import { user } from "@/stores/session";
import { modalFormClassName } from "@/shared/forms/modal-form";

export function ChangePasswordModal({ id }: { id: string }) {
  const modal = useContext(PageContext).editPassword;
  const account = useStore(user);
  const [busy, setBusy] = useState(false);
  const open = modal?.openModal ?? false;

  const close = () => {
    if (!busy) modal?.setOpenModal(false);
  };

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const data = formObject(event.currentTarget) as unknown as ChangePasswordRequest;
    setBusy(true);
    try {
      await callCommand("change_password", { data });
      toast.success("Password Changed Successfully", { duration: 5000 });
      modal?.setOpenModal((shown) => !shown);
    } catch (error) {
      console.error("change of password failed:", error);
      toast.error("Failed to Change Password", { duration: 5000 });
    }
    setBusy(false);
  };

  return (
    <Modal id={id} show={open} onClose={close} dismissible={!busy} size="md">
      <ModalHeader>Edit Password</ModalHeader>
      <form className={modalFormClassName} onSubmit={submit}>
        <ModalBody>
          <div className="flex flex-col gap-4">
            <TextField
              id={`${id}-username`}
              label="Email"
              name="username"
              type="email"
              placeholder="Input Email"
              defaultValue={account?.email ?? ""}
              readOnly
              required
              disabled={busy}
            />
            <TextField
              id={`${id}-old-password`}
              label="Old Password"
              name="old_password"
              type="password"
              placeholder="Input Old Password"
              required
              disabled={busy}
            />
            <TextField
              id={`${id}-new-password`}
              label="New Password"
              name="new_password"
              type="password"
              placeholder="Input New Password"
              required
              disabled={busy}
            />
          </div>
        </ModalBody>
        <ModalFooter>
          <AppButton type="submit" busy={busy}>
            Save Password
          </AppButton>
          <AppButton color="gray" disabled={busy} onClick={close}>
            Cancel
          </AppButton>
        </ModalFooter>
      </form>
    </Modal>
  );
}
