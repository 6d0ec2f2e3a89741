import { Toaster } from "sonner";

/** The toast area of a page: top centre, a close button on each toast. */
export function ToastArea() {
  return <Toaster position="top-center" closeButton richColors />;
}
