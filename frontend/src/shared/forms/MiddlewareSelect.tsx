import { useId, useMemo, useState } from "react";
import Select from "react-select";
import { Label } from "flowbite-react";
import { useCommandQuery } from "@/page-api/hooks";
import { middlewareField } from "./form-values";
import type { SelectOption } from "./SelectField";

const asOption = (name: string): SelectOption => ({ label: name, value: name });

function middlewareNames(reply: unknown): string[] {
  const list = (reply as { middlewares?: unknown } | null | undefined)?.middlewares;
  return Array.isArray(list) ? list.filter((name): name is string => typeof name === "string") : [];
}

export function MiddlewareSelect({ defaultValue }: { defaultValue?: string[] | null }) {
  const { data } = useCommandQuery("get_list_middleware", {});
  const options = useMemo(() => middlewareNames(data).map(asOption), [data]);
  const [selection, setSelection] = useState<string[]>(() => (defaultValue && defaultValue.length > 0 ? defaultValue : []));
  const inputId = useId();

  // A new non-empty default (a record loaded, a template imported) replaces the selection.
  const [shownDefault, setShownDefault] = useState(defaultValue);
  if (defaultValue !== shownDefault) {
    setShownDefault(defaultValue);
    if (defaultValue && defaultValue.length > 0) setSelection(defaultValue);
  }

  return (
    <div>
      <div className="mb-2 block">
        <Label htmlFor={inputId}>Middlewares</Label>
      </div>
      <Select<SelectOption, true>
        inputId={inputId}
        isMulti
        name={middlewareField}
        options={options}
        value={selection.map(asOption)}
        onChange={(chosen) => setSelection(chosen.map((option) => option.value))}
      />
    </div>
  );
}
