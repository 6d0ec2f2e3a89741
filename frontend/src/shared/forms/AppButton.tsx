import type { ComponentProps } from "react";
import { Button, Spinner } from "flowbite-react";

type ButtonProps = ComponentProps<typeof Button> & {
  /** A write this button started is under way: it takes no click and shows a spinner. */
  busy?: boolean;
};

// The screens name buttons by meaning; the kit's buttons only know hues.
const meaningToHue: Record<string, string> = {
  failure: "red",
  success: "green",
  warning: "yellow",
  info: "cyan",
};

export function AppButton({ color, busy = false, disabled, children, ...props }: ButtonProps) {
  const hue = typeof color === "string" ? (meaningToHue[color] ?? color) : color;
  return (
    <Button color={hue} disabled={busy || disabled} aria-busy={busy || undefined} {...props}>
      {busy && <Spinner size="sm" className="me-2" aria-hidden />}
      {children}
    </Button>
  );
}
