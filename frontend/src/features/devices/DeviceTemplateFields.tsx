// The middleware select and attributes editor of both device forms, drawn from a
// record or template whose members may hold any JSON.
import { useMemo, type RefObject } from "react";
import { AttributesEditor } from "@/shared/forms/AttributesEditor";
import { MiddlewareSelect } from "@/shared/forms/MiddlewareSelect";
import type { JsonValue } from "@/page-api/shell";
import { isJsonObject, valueText } from "@/shared/json";

function middlewareTexts(value: JsonValue | undefined): string[] | undefined {
  return Array.isArray(value) ? value.filter((name): name is string => typeof name === "string") : undefined;
}

/** Each attribute as text; a null value stays null, so the editor saves it back unchanged. */
function attributeTexts(value: JsonValue | undefined): Record<string, string | null> | undefined {
  if (!isJsonObject(value)) return undefined;
  const texts = new Map<string, string | null>();
  for (const [key, member] of Object.entries(value)) texts.set(key, member === null ? null : valueText(member));
  return Object.fromEntries(texts);
}

export interface DeviceTemplateFieldsProps {
  middlewares: JsonValue | undefined;
  attributes: JsonValue | undefined;
  formRef: RefObject<HTMLFormElement | null>;
}

export function DeviceTemplateFields({ middlewares, attributes, formRef }: DeviceTemplateFieldsProps) {
  // Recomputed only when the record or template changes, so the controls take
  // their defaults anew only then.
  const selection = useMemo(() => middlewareTexts(middlewares), [middlewares]);
  const rows = useMemo(() => attributeTexts(attributes), [attributes]);
  return (
    <>
      <MiddlewareSelect defaultValue={selection} />
      <AttributesEditor defaultValue={rows} formRef={formRef} />
    </>
  );
}
