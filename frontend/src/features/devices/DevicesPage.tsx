// The devices of the backend, ten to a page, with a search by unique ID and the
// modals that register, edit and delete a device.
import { useCallback, useContext, useEffect, useEffectEvent, useMemo, useState, type SetStateAction } from "react";
import { Pagination } from "flowbite-react";
import { toast } from "sonner";
import { v4 as uuid } from "uuid";
import { AppButton } from "@/shared/forms/AppButton";
import { LoadingSkeleton } from "@/shared/forms/LoadingSkeleton";
import { PageContext, type PageContextValue } from "@/shared/forms/PageContext";
import { TextField } from "@/shared/forms/TextField";
import { useBusyKeys } from "@/shared/forms/use-busy";
import { callCommand } from "@/page-api/commands";
import { screenLoad, useCommandQuery } from "@/page-api/hooks";
import { askUser } from "@/page-api/plugins";
import { AddDeviceModal } from "./AddDeviceModal";
import { DevicesTable, type DeviceRow } from "./DevicesTable";
import { EditDeviceModal } from "./EditDeviceModal";
import { deviceListArgs, readDevicePage } from "./device-list";

/** The search waits this long after the last keystroke. */
const searchDelayMs = 1000;

export function DevicesPage() {
  const [page, setPage] = useState(1);
  // What the box holds, and the text the list was last asked for.
  const [search, setSearch] = useState("");
  const [searched, setSearched] = useState("");
  const [openModal, setOpenModal] = useState(false);
  const [openEditModal, setOpenEditModal] = useState(false);
  const [selectedID, setSelectedID] = useState<string | null>(null);
  const deletes = useBusyKeys();

  const args = deviceListArgs(page, searched);
  const { data, error, isValidating, mutate } = useCommandQuery("get_list_device_v2", args, {
    ...screenLoad,
    onError: (failure) => {
      console.error("device list failed:", failure);
      toast.warning("Failed to Fetch Data", { duration: 5000 });
    },
  });
  // False while a load is under way or after a failed one; a failed one says so, and the
  // next search or page change loads again.
  const loaded = data !== undefined && error === undefined && !isValidating;
  const failed = error !== undefined && !isValidating;
  const view = useMemo(() => (data === undefined ? null : readDevicePage(data)), [data]);
  const rows = useMemo<DeviceRow[]>(() => (view ? view.rows.map((device) => ({ key: uuid(), device })) : []), [view]);
  // The pages of the last page that loaded, so that after a failure another page can be chosen.
  const [knownPages, setKnownPages] = useState(0);
  if (view && view.totalPages !== knownPages) setKnownPages(view.totalPages);
  const totalPages = view?.totalPages ?? knownPages;

  const callApi = useCallback(() => void mutate(), [mutate]);
  // Choosing the page shown loads it again.
  const choosePage = (next: number) => (next === page ? callApi() : setPage(next));

  const searchNow = useEffectEvent(() => {
    const atPage = search === "" ? page : 1;
    // The same list asked for again is loaded again; another one is loaded by its key.
    if (search === searched && atPage === page) return callApi();
    setPage(atPage);
    setSearched(search);
  });

  // The timer restarts with every change of the text, and runs once when the screen opens.
  useEffect(() => {
    const timer = setTimeout(searchNow, searchDelayMs);
    return () => clearTimeout(timer);
  }, [search]);

  const edit = (uniqueId: string) => {
    setSelectedID(uniqueId);
    setOpenEditModal(true);
  };

  // Hiding the edit modal ends the selection, which removes the modal.
  const showEditModal = useCallback(
    (shown: SetStateAction<boolean>) => {
      const next = typeof shown === "function" ? shown(openEditModal) : shown;
      setOpenEditModal(next);
      if (!next) setSelectedID(null);
    },
    [openEditModal],
  );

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
      device: { openModal, setOpenModal, callApi, openEditModal, setOpenEditModal: showEditModal, selectedID, setSelectedID },
    }),
    [outer, openModal, callApi, openEditModal, showEditModal, selectedID],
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
            disabled={!loaded && !failed}
            onChange={(event) => setSearch(event.target.value)}
          />
        </div>
        {loaded || failed ? (
          <>
            <DevicesTable
              rows={loaded ? rows : []}
              failed={failed}
              page={page}
              onEdit={edit}
              onDelete={(uniqueId) => void deletes.run(uniqueId, () => remove(uniqueId))}
              deleting={deletes.isBusy}
            />
            {totalPages > 0 && (
              <div className="flex justify-center">
                <Pagination currentPage={page} totalPages={totalPages} onPageChange={choosePage} showIcons />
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
