// Escape closes what is on top: an open calendar of the form before the modal around it.
import { useEffect, type RefObject } from "react";

/** The class the form gives each picker's calendar, to find the open ones. */
export const calendarClass = "vk-calendar";

export function useEscapeClosesCalendars(form: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || !form.current) return;
      // The picker marks its calendar "block" while it is open.
      const open = form.current.querySelector(`.${calendarClass}.block`);
      if (!open) return;
      // The modal's own listener is on the document; this one runs before it.
      event.stopPropagation();
      event.preventDefault();
      // The picker closes its calendar on a press outside it, and offers no other way;
      // a press on the form is outside the picker but inside the modal, so the modal stays.
      form.current.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [form]);
}
