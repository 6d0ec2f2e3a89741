import Select, { type Props as SelectProps } from "react-select";
import { Label } from "flowbite-react";

export interface SelectOption {
  label: string;
  value: string;
}

export type SelectFieldProps = Omit<SelectProps<SelectOption, false>, "options" | "inputId"> & {
  label?: string;
  id: string;
  data: SelectOption[];
};

export function SelectField({ label, id, data, ...select }: SelectFieldProps) {
  return (
    <div>
      {label !== undefined && (
        <div className="mb-2 block">
          <Label htmlFor={id}>{label}</Label>
        </div>
      )}
      <Select<SelectOption, false> inputId={id} options={data} {...select} />
    </div>
  );
}
