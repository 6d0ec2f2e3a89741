// Reading a record list screen back in tests. Plain DOM queries: role queries over a
// table of tooltipped buttons are slow.
import { screen } from "@testing-library/react";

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
