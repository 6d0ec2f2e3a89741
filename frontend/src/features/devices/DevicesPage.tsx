// The devices of the backend, ten to a page, with a search by unique ID and the
// modals that register, edit and delete a device.
import { useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { Pagination } from "flowbite-react";
import { toast } from "sonner";
import { v4 as uuid } from "uuid";
import { AppButton } from "@/shared/forms/AppButton";
import { LoadingSkeleton } from "@/shared/forms/LoadingSkeleton";
import { PageContext, type PageContextValue } from "@/shared/forms/PageContext";
import { TextField } from "@/shared/forms/TextField";
import { callCommand } from "@/page-api/commands";
import { askUser } from "@/page-api/plugins";
import { AddDeviceModal } from "./AddDeviceModal";
import { DevicesTable, type DeviceRow } from "./DevicesTable";
import { EditDeviceModal } from "./EditDeviceModal";
import { deviceListArgs, readDevicePage } from "./device-list";

/** The search waits this long after the last keystroke. */
const searchDelayMs = 1000;

export function DevicesPage() {
  const [loaded, setLoaded] = useState(false);
  const [page, setPage] = useState(1);
  const [totalPages, setTotalPages] = useState(0);
  const [rows, setRows] = useState<DeviceRow[]>([]);
  const [search, setSearch] = useState("");
  const [openModal, setOpenModal] = useState(false);
  const [openEditModal, setOpenEditModal] = useState(false);
  const [selectedID, setSelectedID] = useState<string | null>(null);
  // The page and search text a reload asks for, whichever handler starts it.
  const wanted = useRef({ page: 1, search: "" });

  // Replies are applied in the order they arrive.
  const load = useCallback(async (atPage: number, text: string) => {
    setLoaded(false);
    try {
      const view = readDevicePage(await callCommand("get_list_device_v2", deviceListArgs(atPage, text)));
      setTotalPages(view.totalPages);
      setRows(view.rows.map((device) => ({ key: uuid(), device })));
      setLoaded(true);
    } catch (error) {
      console.error("device list failed:", error);
      toast.warning("Failed to Fetch Data", { duration: 5000 });
    }
  }, []);

  const callApi = useCallback(() => {
    void load(wanted.current.page, wanted.current.search);
  }, [load]);

  const goToPage = (next: number) => {
    wanted.current.page = next;
    setPage(next);
    callApi();
  };

  useEffect(callApi, [callApi]);

  useEffect(() => {
    const timer = setTimeout(() => {
      if (search === "") return callApi();
      wanted.current.page = 1;
      setPage(1);
      callApi();
    }, searchDelayMs);
    return () => clearTimeout(timer);
  }, [search, callApi]);

  // Hiding the edit modal ends the selection, which removes the modal.
  useEffect(() => {
    if (!openEditModal) setSelectedID(null);
  }, [openEditModal]);

  const edit = (uniqueId: string) => {
    setSelectedID(uniqueId);
    setOpenEditModal(true);
  };

  const remove = async (uniqueId: string) => {
    if (!(await askUser("Are you sure to delete this Device?"))) return;
    try {
      await callCommand("delete_device", { id: uniqueId });
      callApi();
      toast.success("Success Delete Device", { duration: 5000 });
    } catch (error) {
      console.error("deletion of a device failed:", error);
      toast.error("Faled to Delete Device", { duration: 5000 });
    }
  };

  const outer = useContext(PageContext);
  const context = useMemo<PageContextValue>(
    () => ({
      ...outer,
      device: { openModal, setOpenModal, callApi, openEditModal, setOpenEditModal, selectedID, setSelectedID },
    }),
    [outer, openModal, callApi, openEditModal, selectedID],
  );

  return (
    <PageContext.Provider value={context}>
      <section className="m-4 flex flex-col gap-4 rounded-lg bg-white p-6 shadow">
        <h1 className="sr-only">Devices</h1>
        <div className="max-w-sm">
          <TextField
            id="search"
            name="search"
            type="search"
            placeholder="Search item"
            disabled={!loaded}
            onChange={(event) => {
              wanted.current.search = event.target.value;
              setSearch(event.target.value);
            }}
          />
        </div>
        {loaded ? (
          <>
            <DevicesTable rows={rows} page={page} onEdit={edit} onDelete={remove} />
            {totalPages > 0 && (
              <div className="flex justify-center">
                <Pagination currentPage={page} totalPages={totalPages} onPageChange={goToPage} showIcons />
              </div>
            )}
          </>
        ) : (
          <LoadingSkeleton />
        )}
      </section>
      <AppButton color="dark" className="fixed right-6 bottom-14 z-10 cursor-pointer" onClick={() => setOpenModal((open) => !open)}>
        Tambah
      </AppButton>
      <AddDeviceModal />
      {selectedID !== null && <EditDeviceModal uniqueId={selectedID} />}
    </PageContext.Provider>
  );
}
