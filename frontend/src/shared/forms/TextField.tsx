import type { ComponentProps } from "react";
import { Label, TextInput } from "flowbite-react";

export type TextFieldProps = ComponentProps<typeof TextInput> & { label?: string; id: string };

export function TextField({ label, id, ...input }: TextFieldProps) {
  return (
    <div>
      {label !== undefined && (
        <div className="mb-2 block">
          <Label htmlFor={id}>{label}</Label>
        </div>
      )}
      <TextInput id={id} {...input} />
    </div>
  );
}
