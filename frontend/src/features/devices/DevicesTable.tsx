import { Table, TableBody, TableCell, TableHead, TableHeadCell, TableRow } from "flowbite-react";
import { actionColumnClass, CellText, FailedLoadRow, numberColumnClass, RowActions } from "@/shared/record-list/RecordListView";
import { valueText } from "@/shared/json";
import { rowNumber, type DeviceRecord } from "./device-list";

export interface DeviceRow {
  key: string;
  device: DeviceRecord;
}

export interface DevicesTableProps {
  rows: DeviceRow[];
  page: number;
  onEdit: (uniqueId: string) => void;
  onDelete: (uniqueId: string) => void;
  /** Whether a device's delete is under way. */
  deleting?: (uniqueId: string) => boolean;
  /** The page could not be loaded: said in place of the rows. */
  failed?: boolean;
}

export function DevicesTable({ rows, page, onEdit, onDelete, deleting, failed = false }: DevicesTableProps) {
  return (
    <div className="overflow-x-auto">
      <Table striped hoverable className="table-fixed">
        <TableHead>
          <TableRow>
            <TableHeadCell className={`uppercase ${numberColumnClass}`}>No</TableHeadCell>
            <TableHeadCell className="uppercase">Unique ID</TableHeadCell>
            <TableHeadCell className="uppercase">Name</TableHeadCell>
            <TableHeadCell className={`uppercase ${actionColumnClass}`}>Action</TableHeadCell>
          </TableRow>
        </TableHead>
        <TableBody className="divide-y">
          {failed && <FailedLoadRow columns={4} />}
          {rows.map(({ key, device }, index) => {
            const uniqueId = valueText(device.uniqueId);
            return (
              <TableRow key={key}>
                <TableCell>{rowNumber(page, index)}</TableCell>
                <TableCell>
                  <CellText>{uniqueId}</CellText>
                </TableCell>
                <TableCell>
                  <CellText>{valueText(device.name)}</CellText>
                </TableCell>
                <TableCell>
                  <div className="flex gap-2">
                    <RowActions onEdit={() => onEdit(uniqueId)} onDelete={() => onDelete(uniqueId)} deleting={deleting?.(uniqueId)} />
                  </div>
                </TableCell>
              </TableRow>
            );
          })}
        </TableBody>
      </Table>
    </div>
  );
}
