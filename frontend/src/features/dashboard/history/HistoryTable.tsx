import { Table, TableBody, TableCell, TableHead, TableHeadCell, TableRow } from "flowbite-react";
import { propertiesOf, type DataRecord } from "./data-records";
import { columnHeading, historyCell } from "./history-cells";

export interface HistoryTableProps {
  rows: DataRecord[];
  columns: string[];
  /** The device has no records: said in place of an empty table. */
  noRecords?: boolean;
}

export const noRecordsText = "This device has no records.";

export function HistoryTable({ rows, columns, noRecords = false }: HistoryTableProps) {
  return (
    <div className="h-[30em] overflow-auto">
      <Table id="myTable" hoverable>
        <TableHead className="sticky top-0">
          <TableRow>
            {columns.map((key) => (
              <TableHeadCell key={key}>{columnHeading(key)}</TableHeadCell>
            ))}
          </TableRow>
        </TableHead>
        <TableBody>
          {rows.map((record, index) => {
            const properties = propertiesOf(record);
            return (
              <TableRow key={index}>
                {columns.map((key) => (
                  <TableCell key={key}>{historyCell(key, properties[key])}</TableCell>
                ))}
              </TableRow>
            );
          })}
        </TableBody>
      </Table>
      {noRecords && <p className="p-4 text-center text-gray-500">{noRecordsText}</p>}
    </div>
  );
}
