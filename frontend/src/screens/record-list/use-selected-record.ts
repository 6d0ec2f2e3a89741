// The record an edit modal works on: loaded afresh whenever the selection changes.
import { useEffect, useState } from "react";
import { reloadPage } from "@/frame/full-load";
import { askUser } from "./ask-user";

export const reloadQuestion = "Failed to fetch data, do you want to reload?";

/** The first element of a list reply, if there is one. */
export function firstOf<R>(reply: unknown): R | null {
  return Array.isArray(reply) && reply.length > 0 ? (reply[0] as R) : null;
}

export function useSelectedRecord<R, Id>(selectedID: Id | null, fetchOne: (id: Id) => Promise<unknown>): R | null {
  const [loaded, setLoaded] = useState<R | null>(null);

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
    // fetchOne is a fixed call per screen; only the selection starts a load.
  }, [selectedID]);

  return loaded;
}
