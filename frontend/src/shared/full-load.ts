/** Loads a path afresh from the shell: every store is restored from local storage. */
export function loadPage(path: string): void {
  window.location.assign(path);
}

/** Reloads the current page afresh from the shell. */
export function reloadPage(): void {
  window.location.reload();
}
