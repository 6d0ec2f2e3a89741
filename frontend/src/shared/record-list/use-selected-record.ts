// The record an edit modal works on: loaded afresh whenever the selection changes, and
// after the record was saved, so that editing it again starts from what was saved.
import { useCallback, useEffect, useState } from "react";
import { askUser } from "@/page-api/plugins";
import { reloadPage } from "@/shared/full-load";

export const reloadQuestion = "Failed to fetch data, do you want to reload?";

/** The first element of a list reply, if there is one. */
export function firstOf<R>(reply: unknown): R | null {
  return Array.isArray(reply) && reply.length > 0 ? (reply[0] as R) : null;
}

export interface SelectedRecord<R> {
  record: R | null;
  /** Loads the selected record again, as after a successful save. */
  reload: () => void;
}

export function useSelectedRecord<R, Id>(selectedID: Id | null, fetchOne: (id: Id) => Promise<unknown>): SelectedRecord<R> {
  const [loaded, setLoaded] = useState<R | null>(null);
  const [loads, setLoads] = useState(0);

  useEffect(() => {
    setLoaded(null);
    if (selectedID === null) return;
    // A reply for a selection that has since changed is dropped.
    let current = true;
    fetchOne(selectedID).then(
      (reply) => {
        if (current) setLoaded(firstOf<R>(reply));
      },
      async (error: unknown) => {
        console.error("loading the selected record failed:", error);
        if (current && (await askUser(reloadQuestion))) reloadPage();
      },
    );
    return () => {
      current = false;
    };
    // fetchOne is a fixed call per screen; only the selection and a reload start a load.
  }, [selectedID, loads]);

  const reload = useCallback(() => setLoads((count) => count + 1), []);
  return { record: loaded, reload };
}
