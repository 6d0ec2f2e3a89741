import type { ComponentProps } from "react";
import { Button } from "flowbite-react";

export function AppButton(props: ComponentProps<typeof Button>) {
  return <Button {...props} />;
}
