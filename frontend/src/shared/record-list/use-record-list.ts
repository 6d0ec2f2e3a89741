// The state of a list screen: every record of the last load, the list being paged
// (all of them, or the matches of the last search) and the page shown.
import { useCallback, useState } from "react";
import { toast } from "sonner";
import { screenLoad, useCommandQuery } from "@/page-api/hooks";
import { pageCount, pageSlice, searchMatches } from "./list-state";

export const loadFailureText = "Failed to Fetch Data";

/** The commands that answer a whole list of records. */
export type ListCommand = "get_list_group" | "get_list_user";

export interface RecordList<R> {
  rows: R[];
  page: number;
  totalPages: number;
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
  const { data, mutate } = useCommandQuery(command, {}, {
    ...screenLoad,
    onSuccess: (reply) => {
      if (!Array.isArray(reply)) warnOfFailure(new Error("the list reply is not a list"));
    },
    onError: warnOfFailure,
  });
  // A reply that is no list keeps what was shown before it.
  const [lastList, setLastList] = useState<R[]>(noRecords);
  const all = Array.isArray(data) ? (data as R[]) : lastList;
  if (all !== lastList) setLastList(all);
  // The matches of the last search, and the list they were taken from: a new list ends them.
  const [filter, setFilter] = useState<{ of: R[]; matches: R[] } | null>(null);
  const [page, setPage] = useState(1);
  const current = filter !== null && filter.of === all ? filter.matches : all;

  const load = useCallback(async () => {
    setFilter(null);
    await mutate();
  }, [mutate]);

  const search = (text: string) => {
    const matches = searchMatches(all, text);
    if (matches === null) return;
    setPage(1);
    setFilter({ of: all, matches });
  };

  return { rows: pageSlice(current, page), page, totalPages: pageCount(current.length), load, setPage, search };
}
