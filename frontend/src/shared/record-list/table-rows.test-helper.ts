// Reading a record list screen back in tests. Plain DOM queries: role queries over a
// table of tooltipped buttons are slow.
import { expect } from "vitest";
import { fireEvent, screen, waitFor } from "@testing-library/react";

/** The body rows as cell texts, without the action cell. */
export function shownRows(): string[][] {
  return Array.from(document.querySelectorAll("tbody tr"), (row) =>
    Array.from(row.querySelectorAll("td"), (cell) => cell.textContent ?? "").slice(0, -1),
  );
}

/** The pager's button for page n. */
export function pagerButton(n: number): HTMLElement {
  const button = Array.from(document.querySelectorAll("nav button")).find((b) => b.textContent === String(n));
  if (!button) throw new Error(`no pager button ${n}`);
  return button as HTMLElement;
}

export const hasPagerButton = (n: number) => Array.from(document.querySelectorAll("nav button")).some((b) => b.textContent === String(n));

export const searchBox = () => screen.getByPlaceholderText("Search item") as HTMLInputElement;

/** The table row that shows a text. */
export const rowOf = (text: string) => screen.getByText(text).closest("tr") as HTMLElement;

export const dialog = () => screen.getByRole("dialog");

/**
 * Clicks what opens a modal and waits until the modal has taken the focus, so typing lands in
 * it. The kit moves the focus a frame after opening, which on a busy machine can take seconds.
 */
export async function openModalWith(button: HTMLElement) {
  fireEvent.click(button);
  await waitFor(() => expect(dialog()).toContainElement(document.activeElement as HTMLElement), { timeout: 10_000 });
}
