import { useContext, useId, useRef, useState, type FormEvent } from "react";
import { Modal, ModalBody, ModalFooter, ModalHeader } from "flowbite-react";
import { Upload } from "lucide-react";
import { toast } from "sonner";
import { AppButton } from "@/shared/forms/AppButton";
import { PageContext } from "@/shared/forms/PageContext";
import { TextField } from "@/shared/forms/TextField";
import { reloadPage } from "@/shared/full-load";
import { callCommand } from "@/page-api/commands";
import { useBusy } from "@/shared/forms/use-busy";
import { DeviceTemplateFields } from "./DeviceTemplateFields";
import { TemplateButton } from "./TemplateButton";
import { registrationRecord } from "./device-records";
import { withTemplate, type DeviceTemplate } from "./device-template";
import { importTemplate } from "./template-files";
import { modalFormClassName } from "@/shared/forms/modal-form";

/** After a registration the whole page is loaded afresh, this long after the toast. */
const reloadDelayMs = 3000;

export function AddDeviceModal() {
  const screen = useContext(PageContext).device;
  const formRef = useRef<HTMLFormElement>(null);
  const id = useId();
  // Outlives closing: the modal stays mounted while the screen is shown.
  const [template, setTemplate] = useState<DeviceTemplate>({});
  const saving = useBusy();
  // Once registered the page is about to load afresh; the button stays busy till then.
  const [registered, setRegistered] = useState(false);

  const close = () => screen?.setOpenModal(false);

  const register = async (form: HTMLFormElement) => {
    const data = registrationRecord(form, new Date());
    try {
      await callCommand("create_device", { data });
      setRegistered(true);
      toast.success("Success create new Device", { duration: 5000 });
      setTimeout(reloadPage, reloadDelayMs);
    } catch (error) {
      console.error("registration of a device failed:", error);
      toast.error("Failed to create Device", { duration: 5000 });
    }
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = event.currentTarget;
    if (!registered) void saving.run(() => register(form));
  };

  const loadTemplate = async () => {
    const loaded = await importTemplate();
    if (loaded) setTemplate((current) => withTemplate(current, loaded));
  };

  return (
    <Modal show={screen?.openModal ?? false} onClose={close} dismissible>
      <ModalHeader>Add Device</ModalHeader>
      <form className={modalFormClassName} ref={formRef} onSubmit={submit}>
        <ModalBody>
          <div className="flex flex-col gap-4">
            <TextField id={`${id}-name`} label="Nama" name="name" placeholder="Input Nama Device" required />
            <TextField id={`${id}-unique-id`} label="Unique ID" name="uniqueId" placeholder="Input Unique ID " required />
            <TextField id={`${id}-phone`} label="Phone" name="phone" placeholder="Input Phone Number" />
            <DeviceTemplateFields middlewares={template.middlewares} attributes={template.attributes} formRef={formRef} />
            <TemplateButton icon={Upload} text="Import Template" onClick={loadTemplate} />
          </div>
        </ModalBody>
        <ModalFooter>
          <AppButton type="submit" busy={saving.busy || registered}>
            Register new Device
          </AppButton>
          <AppButton color="gray" onClick={close}>
            Cancel
          </AppButton>
        </ModalFooter>
      </form>
    </Modal>
  );
}
