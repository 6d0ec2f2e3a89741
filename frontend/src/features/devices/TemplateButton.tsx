import type { LucideIcon } from "lucide-react";
import { AppButton } from "@/shared/forms/AppButton";

/** A grey button that loads or saves a device template; never submits its form. */
export function TemplateButton({ icon: Icon, text, onClick, busy = false }: { icon: LucideIcon; text: string; onClick: () => void; busy?: boolean }) {
  return (
    <AppButton color="gray" className="w-full" busy={busy} onClick={onClick}>
      <Icon aria-hidden className="h-4 w-4" />
      {`\u00a0 ${text}`}
    </AppButton>
  );
}
