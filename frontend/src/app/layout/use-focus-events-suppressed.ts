import { useEffect } from "react";

// While the dashboard is shown, "focusin" and "focusout" stop at the document, so
// no element below it (and no focus or blur handler of a screen) receives them.
export function useFocusEventsSuppressed(): void {
  useEffect(() => {
    const stop = (event: Event) => {
      event.preventDefault();
      event.stopPropagation();
    };
    document.addEventListener("focusin", stop, true);
    document.addEventListener("focusout", stop, true);
    return () => {
      document.removeEventListener("focusin", stop, true);
      document.removeEventListener("focusout", stop, true);
    };
  }, []);
}
