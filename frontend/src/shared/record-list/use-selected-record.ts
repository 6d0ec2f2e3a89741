// The record an edit modal works on: loaded afresh whenever the selection changes, and
// after the record was saved, so that editing it again starts from what was saved.
import { askUser } from "@/page-api/plugins";
import { screenLoad, useCommandQuery } from "@/page-api/hooks";
import { reloadPage } from "@/shared/full-load";

export const reloadQuestion = "Failed to fetch data, do you want to reload?";

/** The first element of a list reply, if there is one. */
export function firstOf<R>(reply: unknown): R | null {
  return Array.isArray(reply) && reply.length > 0 ? (reply[0] as R) : null;
}

export interface SelectedRecord<R> {
  record: R | null;
  /** A record is selected and no load of it has answered yet (or a failed one is tried again). */
  loading: boolean;
  /** Loads the selected record again, as after a successful save. */
  reload: () => void;
}

/** The commands that answer one record by its id. */
export type RecordCommand = "get_single_group" | "get_single_user" | "get_single_device";

export function useSelectedRecord<R>(command: RecordCommand, selectedID: string | number | null): SelectedRecord<R> {
  const { data, error, isValidating, mutate } = useCommandQuery(command, selectedID === null ? null : { id: String(selectedID) }, {
    ...screenLoad,
    onError: (error) => {
      console.error("loading the selected record failed:", error);
      void askUser(reloadQuestion).then((reload) => {
        if (reload) reloadPage();
      });
    },
  });
  const record = firstOf<R>(data);
  // A load that failed before is still loading while it is tried again.
  const loading = selectedID !== null && data === undefined && (isValidating || error === undefined);
  return { record, loading, reload: () => void mutate() };
}
