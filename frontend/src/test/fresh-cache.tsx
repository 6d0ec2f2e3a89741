// Screens drawn alone in tests get a cache of their own, as the signed-in layout gives them.
import type { ReactNode } from "react";
import { render } from "@testing-library/react";
import { CommandCache } from "@/page-api/hooks";

export function renderScreen(ui: ReactNode) {
  const result = render(<CommandCache>{ui}</CommandCache>);
  return { ...result, rerender: (next: ReactNode) => result.rerender(<CommandCache>{next}</CommandCache>) };
}
