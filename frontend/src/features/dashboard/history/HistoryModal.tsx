import { useContext, useState } from "react";
import { Modal, ModalBody, ModalHeader, Pagination } from "flowbite-react";
import { emptyExportInputs, ExportForm, ExportToggle, type ExportInputs } from "./ExportForm";
import { HistoryContext } from "./HistoryContext";
import { HistoryTable } from "./HistoryTable";
import { exportHistory } from "./export-history";
import { useHistoryPage } from "./use-history-page";

/** The selected device's data records, a page at a time, and their export. */
export function HistoryModal() {
  const history = useContext(HistoryContext)?.history;
  const uniqueId = history?.selectedDevice.device_unique_id ?? "";
  const { rows, page, totalPages, columns, noRecords, loadPage } = useHistoryPage(uniqueId);
  const [exportShown, setExportShown] = useState(false);
  // Kept here, not in the form: the kit's modal drops its body while closed.
  const [exportInputs, setExportInputs] = useState<ExportInputs>(emptyExportInputs);
  const [progress, setProgress] = useState<number | null>(null);

  const runExport = async (range: { start: Date; end: Date }) => {
    setProgress(0);
    try {
      await exportHistory(uniqueId, range, setProgress);
    } finally {
      setProgress(null);
    }
  };

  return (
    <Modal show={history?.openModal ?? false} onClose={() => history?.setOpenModal(false)} dismissible size="7xl">
      <ModalHeader>History Device</ModalHeader>
      <ModalBody>
        <div className="flex flex-col gap-4">
          <div>
            <ExportToggle onClick={() => setExportShown((shown) => !shown)} />
          </div>
          <ExportForm
            shown={exportShown}
            inputs={exportInputs}
            onInputsChange={(change) => setExportInputs((inputs) => ({ ...inputs, ...change }))}
            progress={progress}
            onExport={(range) => void runExport(range)}
          />
          <HistoryTable rows={rows} columns={columns} noRecords={noRecords} />
          {/* The pager refuses zero pages; with no records it has one, and shows no page buttons. */}
          <Pagination currentPage={page} totalPages={Math.max(totalPages, 1)} onPageChange={(p) => void loadPage(p)} showIcons={false} />
        </div>
      </ModalBody>
    </Modal>
  );
}
