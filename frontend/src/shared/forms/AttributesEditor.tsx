// Key and value rows for the free attributes of a record. The inputs are
// uncontrolled: rows are read back from the form before a row is added or removed,
// so what was typed elsewhere survives.
import { useState, type MouseEvent, type RefObject } from "react";
import { v4 as uuid } from "uuid";
import { Label, TextInput } from "flowbite-react";
import { AppButton } from "./AppButton";
import { attributeKeyField, attributeNullField, attributeRows, attributeValueField, type AttributeRow } from "./form-values";
import trashIcon from "./images/trash.svg";

interface KeyedRow extends AttributeRow {
  id: string;
}

const keyed = (rows: AttributeRow[]): KeyedRow[] => rows.map((row) => ({ ...row, id: uuid() }));

const givenRows = (map: Record<string, string | null>): AttributeRow[] =>
  Object.entries(map).map(([attr, value]) => ({ attr, value: value === null ? null : String(value) }));

const hasRows = (map: Record<string, string | null> | null | undefined): map is Record<string, string | null> =>
  !!map && Object.keys(map).length > 0;

export interface AttributesEditorProps {
  defaultValue?: Record<string, string | null> | null;
  formRef: RefObject<HTMLFormElement | null>;
}

export function AttributesEditor({ defaultValue, formRef }: AttributesEditorProps) {
  const [rows, setRows] = useState<KeyedRow[]>(() => keyed(hasRows(defaultValue) ? givenRows(defaultValue) : [{ attr: "", value: "" }]));

  // A new non-empty map (a record loaded, a template imported) replaces the rows.
  const [shownDefault, setShownDefault] = useState(defaultValue);
  if (defaultValue !== shownDefault) {
    setShownDefault(defaultValue);
    if (hasRows(defaultValue)) setRows(keyed(givenRows(defaultValue)));
  }

  const typedRows = () => (formRef.current ? attributeRows(new FormData(formRef.current)) : rows);

  const remove = (index: number) => (event: MouseEvent) => {
    event.preventDefault();
    setRows(keyed(typedRows().filter((_, i) => i !== index)));
  };
  const add = (event: MouseEvent) => {
    event.preventDefault();
    setRows(keyed([...typedRows(), { attr: "", value: "" }]));
  };

  return (
    <div className="flex flex-col gap-2">
      <Label>Attributes</Label>
      {rows.map((row, index) => (
        <div key={row.id} className="flex items-center gap-2">
          <TextInput name={attributeKeyField} placeholder="Attribute" defaultValue={row.attr} className="flex-1" />
          <TextInput name={attributeValueField} placeholder="Attribute Value" defaultValue={row.value ?? ""} className="flex-1" />
          <input type="hidden" name={attributeNullField} value={row.value === null ? "null" : ""} />
          <AppButton color="warning" size="xs" onClick={remove(index)}>
            <img src={trashIcon} alt="Delete" className="h-5" />
          </AppButton>
        </div>
      ))}
      <AppButton color="success" type="button" onClick={add}>
        Add Attribute
      </AppButton>
    </div>
  );
}
