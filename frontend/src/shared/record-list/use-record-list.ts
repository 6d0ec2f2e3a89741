// The state of a list screen: every record of the last load, the list being paged
// (all of them, or the matches of the last search) and the page shown.
import { useCallback, useMemo, useState } from "react";
import { toast } from "sonner";
import { screenLoad, useCommandQuery } from "@/page-api/hooks";
import { pageCount, pageSlice, searchMatches } from "./list-state";

export const loadFailureText = "Failed to Fetch Data";
/** What a list shows in place of its rows after a failed load. */
export const listFailedText = "Could not load the list.";

/** The commands that answer a whole list of records. */
export type ListCommand = "get_list_group" | "get_list_user";

export interface RecordList<R> {
  rows: R[];
  page: number;
  totalPages: number;
  /** The last load failed: the rows are not what the backend holds. */
  failed: boolean;
  /** Reloads every record; keeps the page, and drops the search filter. */
  load: () => Promise<void>;
  setPage: (page: number) => void;
  search: (text: string) => void;
}

const noRecords: never[] = [];

function warnOfFailure(error: unknown) {
  console.error("loading the list failed:", error);
  toast.warning(loadFailureText, { duration: 5000 });
}

export function useRecordList<R>(command: ListCommand): RecordList<R> {
  const { data, error, mutate } = useCommandQuery(command, {}, {
    ...screenLoad,
    onSuccess: (reply) => {
      if (!Array.isArray(reply)) warnOfFailure(new Error("the list reply is not a list"));
    },
    onError: warnOfFailure,
  });
  // Until a later load succeeds; the cache keeps the failure while it tries again.
  const failed = error !== undefined;
  // A reply that is no list keeps what was shown before it.
  const [lastList, setLastList] = useState<R[]>(noRecords);
  const all = Array.isArray(data) ? (data as R[]) : lastList;
  if (all !== lastList) setLastList(all);
  // The last search and the list it was made on: a new list ends it. A search made while
  // the list could not be loaded waits for the next list (`of` null).
  const [filter, setFilter] = useState<{ of: R[] | null; text: string } | null>(null);
  const [page, setPage] = useState(1);
  const searched = useMemo(
    () => (filter !== null && (filter.of === all || filter.of === null) ? searchMatches(all, filter.text) : null),
    [filter, all],
  );
  const current = searched ?? all;

  const load = useCallback(async () => {
    setFilter(null);
    await mutate();
  }, [mutate]);

  const search = (text: string) => {
    // A text that is no valid expression changes nothing.
    if (searchMatches(noRecords, text) === null) return;
    setPage(1);
    setFilter({ of: failed ? null : all, text });
    if (failed) void mutate();
  };

  const showPage = (next: number) => {
    setPage(next);
    if (failed) void mutate();
  };

  return { rows: failed ? noRecords : pageSlice(current, page), page, totalPages: pageCount(current.length), failed, load, setPage: showPage, search };
}
