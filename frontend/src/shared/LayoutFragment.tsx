import type { ReactNode } from "react";

export function LayoutFragment({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
