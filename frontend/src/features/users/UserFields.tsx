// The inputs both user modals share: name, e-mail, phone, password and the role switch.
import { AttributesEditor } from "@/shared/forms/AttributesEditor";
import { PasswordField } from "@/shared/forms/PasswordField";
import { SwitchField } from "@/shared/forms/SwitchField";
import { TextField } from "@/shared/forms/TextField";
import type { RefObject } from "react";
import type { User } from "./user-record";

export interface UserFieldsProps {
  id: string;
  user?: User | null;
  formRef: RefObject<HTMLFormElement | null>;
  /** Editing: the password may stay empty, which keeps the current one. */
  editing?: boolean;
}

export function UserFields({ id, user, formRef, editing = false }: UserFieldsProps) {
  return (
    <div className="flex flex-col gap-4">
      <TextField id={`${id}-name`} label="Nama" name="name" placeholder="Input Name" defaultValue={user?.name ?? ""} required />
      <TextField
        id={`${id}-email`}
        label="Email"
        name="email"
        type="email"
        placeholder="Input Email"
        defaultValue={user?.email ?? ""}
        required
      />
      <TextField id={`${id}-phone`} label="Phone Number" name="phone" placeholder="Input Phone Number" defaultValue={user?.phone ?? ""} />
      <PasswordField
        id={`${id}-password`}
        label="Password"
        name="password"
        placeholder={editing ? "Leave empty to keep the current password" : "Password"}
        autoComplete="new-password"
        required={!editing}
      />
      <SwitchField
        id={`${id}-administrator`}
        label="Administrator"
        name="administrator"
        value="administrator"
        defaultChecked={user?.administrator === true}
      />
      {!editing && <SwitchField id={`${id}-disabled`} label="Disabled" name="disabled" value="disabled" />}
      <AttributesEditor defaultValue={user?.attributes ?? undefined} formRef={formRef} />
    </div>
  );
}
