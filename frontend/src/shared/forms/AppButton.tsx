import type { ComponentProps } from "react";
import { Button } from "flowbite-react";

type ButtonProps = ComponentProps<typeof Button>;

// The screens name buttons by meaning; the kit's buttons only know hues.
const meaningToHue: Record<string, string> = {
  failure: "red",
  success: "green",
  warning: "yellow",
  info: "cyan",
};

export function AppButton({ color, ...props }: ButtonProps) {
  const hue = typeof color === "string" ? (meaningToHue[color] ?? color) : color;
  return <Button color={hue} {...props} />;
}
