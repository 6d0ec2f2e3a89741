import { useContext, useEffect, useId, useRef, useState, type FormEvent } from "react";
import { Modal, ModalBody, ModalFooter, ModalHeader } from "flowbite-react";
import { Download, Upload } from "lucide-react";
import { toast } from "sonner";
import { AppButton } from "@/shared/forms/AppButton";
import { PageContext } from "@/shared/forms/PageContext";
import { TextField } from "@/shared/forms/TextField";
import { isJsonObject, valueText } from "@/shared/json";
import { callCommand } from "@/page-api/commands";
import { useBusy } from "@/shared/forms/use-busy";
import { LoadingSkeleton } from "@/shared/forms/LoadingSkeleton";
import { useSelectedRecord } from "@/shared/record-list/use-selected-record";
import { DeviceTemplateFields } from "./DeviceTemplateFields";
import { TemplateButton } from "./TemplateButton";
import type { DeviceRecord } from "./device-list";
import { applyEdits } from "./device-records";
import { withTemplate } from "./device-template";
import { exportTemplate, importTemplate } from "./template-files";
import { modalFormClassName } from "@/shared/forms/modal-form";

export const loadFailedText = "Could not load this device.";

const shownMembers = ["name", "uniqueId", "status", "phone", "middlewares", "attributes"] as const;

/** The members of a record that the form shows (and so builds its inputs from). */
function formMembers(record: DeviceRecord): DeviceRecord {
  const members: DeviceRecord = {};
  for (const name of shownMembers) if (name in record) members[name] = record[name];
  return members;
}

/** Drawn only while a device is selected; each selection builds it anew. */
export function EditDeviceModal({ uniqueId }: { uniqueId: string }) {
  const screen = useContext(PageContext).device;
  const formRef = useRef<HTMLFormElement>(null);
  const id = useId();
  const selected = useSelectedRecord<DeviceRecord>("get_single_device", uniqueId);
  const loaded = isJsonObject(selected.record) ? selected.record : null;
  // What the form was built from (the first record, or an import), and the record as it
  // stands, which a save attempt also changes: a failed save keeps the typed values for
  // the next try and for an export without drawing the form again.
  const [shown, setShown] = useState<DeviceRecord | null>(loaded);
  const record = useRef<DeviceRecord | null>(shown);
  const show = (next: DeviceRecord) => {
    record.current = next;
    setShown(next);
  };

  // Whether the user has begun to work on the form (typed, picked, clicked into it), and how
  // often a refreshed record has redrawn the inputs before that.
  const touched = useRef(false);
  const [redrawn, setRedrawn] = useState(0);
  const touch = () => {
    touched.current = true;
  };

  // The cache shows a device opened before at once and then refreshes it, and a reporting
  // device differs each time. Until the user begins to work on the form, a refreshed record
  // replaces the one shown, so a stale copy is never saved back; from then on a later reply
  // brings only the members the form does not show, so nothing typed is wiped.
  useEffect(() => {
    if (!loaded || loaded === record.current) return;
    if (record.current === null) show(loaded);
    else if (!touched.current) {
      show(loaded);
      setRedrawn((count) => count + 1);
    } else record.current = { ...loaded, ...formMembers(record.current) };
  }, [loaded]);

  const close = () => screen?.setOpenEditModal(false);
  const saving = useBusy();
  const exporting = useBusy();

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = event.currentTarget;
    void saving.run(() => save(form));
  };

  const save = async (form: HTMLFormElement) => {
    const edited = applyEdits(record.current ?? {}, form, new Date());
    record.current = edited;
    const target = typeof edited.uniqueId === "string" ? edited.uniqueId : uniqueId;
    try {
      await callCommand("update_device", { uniqueId: target, data: edited });
      // Opened again, the modal starts from what was saved, not from the record before it.
      selected.reload();
      toast.success("Success Update Device", { duration: 5000 });
      close();
      screen?.callApi();
    } catch (error) {
      console.error("update of a device failed:", error);
      toast.error("Failed to Update Device", { duration: 5000 });
    }
  };

  const loadTemplate = async () => {
    const template = await importTemplate();
    if (!template) return;
    touch();
    show(withTemplate(record.current ?? {}, template));
  };

  return (
    <Modal show={screen?.openEditModal ?? false} onClose={close} dismissible>
      <ModalHeader>Edit Device</ModalHeader>
      <form className={modalFormClassName} ref={formRef} onSubmit={submit} onInput={touch} onChange={touch} onKeyDown={touch} onPointerDown={touch}>
        <ModalBody>
          {/* Nothing to type into before the record is there: what was typed would stay while the record never filled in. */}
          {shown ? (
            <div className="flex flex-col gap-4">
              {/* Drawn anew when a refreshed record replaces the shown one, as an input once drawn no longer follows its default. */}
              <div key={`loaded-${redrawn}`} className="flex flex-col gap-4">
                <TextField
                  id={`${id}-name`}
                  label="Nama"
                  name="name"
                  placeholder="Input Nama Device"
                  defaultValue={valueText(shown.name)}
                  required
                />
                <TextField
                  id={`${id}-unique-id`}
                  label="Unique ID"
                  name="uniqueId"
                  placeholder="Input Unique ID "
                  defaultValue={valueText(shown.uniqueId)}
                  disabled
                />
                <TextField
                  id={`${id}-status`}
                  label="Status"
                  name="status"
                  placeholder="Status Device"
                  defaultValue={valueText(shown.status)}
                />
                <TextField
                  id={`${id}-phone`}
                  label="Phone"
                  name="phone"
                  placeholder="Input Phone Number"
                  defaultValue={valueText(shown.phone)}
                />
              </div>
              <DeviceTemplateFields middlewares={shown.middlewares} attributes={shown.attributes} formRef={formRef} />
              <div className="flex gap-2">
                <TemplateButton icon={Upload} text="Import Template" onClick={loadTemplate} />
                <TemplateButton
                  icon={Download}
                  text="Export Template"
                  busy={exporting.busy}
                  onClick={() => void exporting.run(() => exportTemplate(record.current ?? {}, uniqueId))}
                />
              </div>
            </div>
          ) : selected.loading || loaded ? (
            // (A record just loaded is shown from the next drawing on.)
            <LoadingSkeleton />
          ) : (
            <p role="alert" className="text-red-700">
              {loadFailedText}
            </p>
          )}
        </ModalBody>
        <ModalFooter>
          <AppButton type="submit" busy={saving.busy} disabled={shown === null}>
            Save Device
          </AppButton>
          <AppButton color="gray" onClick={close}>
            Cancel
          </AppButton>
        </ModalFooter>
      </form>
    </Modal>
  );
}
