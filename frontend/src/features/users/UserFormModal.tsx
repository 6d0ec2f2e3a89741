// The modal both user forms live in. Its save runs from a plain button, not by
// submitting, so the browser does not check the required fields.
import { useContext, useRef } from "react";
import { Modal, ModalBody, ModalFooter, ModalHeader } from "flowbite-react";
import { toast } from "sonner";
import { AppButton } from "@/shared/forms/AppButton";
import { PageContext } from "@/shared/forms/PageContext";
import { isValidPassword } from "@/shared/forms/is-valid-password";
import { useBusy } from "@/shared/forms/use-busy";
import { UserFields } from "./UserFields";
import { passwordRuleText, type User } from "./user-record";
import { modalFormClassName } from "@/shared/forms/modal-form";

export interface UserFormModalProps {
  id: string;
  show: boolean;
  onClose: () => void;
  heading: string;
  saveLabel: string;
  /** Editing: an empty password keeps the current one, a typed one must follow the rule. */
  editing?: boolean;
  user?: User | null;
  send: (data: FormData) => Promise<unknown>;
  texts: { saved: string; failed: string };
}

export function UserFormModal({ id, show, onClose, heading, saveLabel, editing = false, user, send, texts }: UserFormModalProps) {
  const screen = useContext(PageContext).user;
  const formRef = useRef<HTMLFormElement>(null);
  const saving = useBusy();

  const save = async () => {
    if (!formRef.current) return;
    const data = new FormData(formRef.current);
    const password = data.get("password");
    const typed = typeof password === "string" ? password : "";
    if (!(editing && typed === "") && !isValidPassword(typed)) {
      toast.error(passwordRuleText, { duration: 5000 });
      return;
    }
    try {
      await send(data);
      onClose();
      toast.success(texts.saved, { duration: 5000 });
      screen?.callApi();
    } catch (error) {
      console.error("saving the user failed:", error);
      toast.error(texts.failed, { duration: 5000 });
    }
  };

  return (
    <Modal show={show} onClose={onClose} dismissible>
      <ModalHeader>{heading}</ModalHeader>
      {/* Keyed by the loaded user, so the inputs start from its values once it arrives. */}
      <form className={modalFormClassName} key={user ? String(user.id) : ""} ref={formRef} onSubmit={(event) => event.preventDefault()}>
        <ModalBody>
          <UserFields id={id} user={user} formRef={formRef} editing={editing} />
        </ModalBody>
        <ModalFooter>
          <AppButton busy={saving.busy} onClick={() => void saving.run(save)}>
            {saveLabel}
          </AppButton>
          <AppButton color="gray" onClick={onClose}>
            Decline
          </AppButton>
        </ModalFooter>
      </form>
    </Modal>
  );
}
