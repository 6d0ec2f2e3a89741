// The state of a list screen: every record of the last load, the list being paged
// (all of them, or the matches of the last search) and the page shown.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { pageCount, pageSlice, searchMatches } from "./list-state";

export const loadFailureText = "Failed to Fetch Data";

export interface RecordList<R> {
  rows: R[];
  page: number;
  totalPages: number;
  /** Reloads every record; keeps the page, and drops the search filter. */
  load: () => Promise<void>;
  setPage: (page: number) => void;
  search: (text: string) => void;
}

export function useRecordList<R>(fetchAll: () => Promise<unknown>): RecordList<R> {
  const [all, setAll] = useState<R[]>([]);
  const [current, setCurrent] = useState<R[]>([]);
  const [page, setPage] = useState(1);
  const fetchRef = useRef(fetchAll);
  fetchRef.current = fetchAll;

  const load = useCallback(async () => {
    try {
      const reply = await fetchRef.current();
      if (!Array.isArray(reply)) throw new Error("the list reply is not a list");
      setAll(reply as R[]);
      setCurrent(reply as R[]);
    } catch (error) {
      console.error("loading the list failed:", error);
      toast.warning(loadFailureText, { duration: 5000 });
    }
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const search = (text: string) => {
    const matches = searchMatches(all, text);
    if (matches === null) return;
    setPage(1);
    setCurrent(matches);
  };

  return { rows: pageSlice(current, page), page, totalPages: pageCount(current.length), load, setPage, search };
}
