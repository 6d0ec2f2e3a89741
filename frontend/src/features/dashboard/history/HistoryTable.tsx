import { Table, TableBody, TableCell, TableHead, TableHeadCell, TableRow } from "flowbite-react";
import { propertiesOf, type DataRecord } from "./data-records";
import { columnHeading, historyCell } from "./history-cells";

export interface HistoryTableProps {
  rows: DataRecord[];
  columns: string[];
}

export function HistoryTable({ rows, columns }: HistoryTableProps) {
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
    </div>
  );
}
