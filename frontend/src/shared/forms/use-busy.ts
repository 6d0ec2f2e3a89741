// One write at a time from a control: from the click until the reply the control is busy,
// and a second click (a double-click, say) while it is runs nothing.
import { useCallback, useRef, useState } from "react";

export interface Busy {
  busy: boolean;
  /** Runs the work unless a run is still under way. */
  run: (work: () => Promise<unknown>) => Promise<void>;
}

export function useBusy(): Busy {
  // The ref answers at once; the state only once React has drawn it.
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (work: () => Promise<unknown>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, run };
}

/** The same for a list of rows, each of which may have its own write under way. */
export function useBusyKeys() {
  const running = useRef(new Set<string>());
  const [busy, setBusy] = useState<ReadonlySet<string>>(new Set());
  const run = useCallback(async (key: string, work: () => Promise<unknown>) => {
    if (running.current.has(key)) return;
    running.current.add(key);
    setBusy(new Set(running.current));
    try {
      await work();
    } finally {
      running.current.delete(key);
      setBusy(new Set(running.current));
    }
  }, []);
  return { isBusy: (key: string) => busy.has(key), run };
}
