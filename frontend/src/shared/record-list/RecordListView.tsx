// What every record list screen draws: the search box, the table with its Edit and
// Delete actions, the pager and the add button in the window's corner.
import type { ReactNode } from "react";
import {
  Pagination,
  Table,
  TableBody,
  TableCell,
  TableHead,
  TableHeadCell,
  TableRow,
  TextInput,
} from "flowbite-react";
import { Pencil, Trash2 } from "lucide-react";
import { AppButton } from "@/shared/forms/AppButton";
import { pageSize } from "./list-state";
import { listFailedText, type RecordList } from "./use-record-list";

export interface Column<R> {
  header: string;
  cell: (record: R) => ReactNode;
}

export interface RecordListViewProps<R> {
  title: string;
  list: RecordList<R>;
  columns: Column<R>[];
  rowKey: (record: R) => string;
  onEdit: (record: R) => void;
  onDelete: (record: R) => void;
  deleting?: (record: R) => boolean;
  onAdd: () => void;
}

/** A small dark label above its content while the pointer rests on it. */
export function HoverLabel({ text, children }: { text: string; children: ReactNode }) {
  return (
    <div className="group relative">
      {children}
      <span
        aria-hidden
        className="pointer-events-none invisible absolute bottom-full left-1/2 z-10 mb-2 -translate-x-1/2 rounded-lg bg-gray-900 px-2 py-1 text-xs whitespace-nowrap text-white opacity-0 shadow-sm transition-opacity group-hover:visible group-hover:opacity-100"
      >
        {text}
      </span>
    </div>
  );
}

/**
 * A table cell's text on one line, cut with an ellipsis where the column ends; the whole
 * text shows as the tooltip. The tables lay out their columns fixed, so no text can push
 * the row's actions out of the window.
 */
export function CellText({ children }: { children: ReactNode }) {
  const whole = typeof children === "string" || typeof children === "number" ? String(children) : undefined;
  return (
    <span className="block truncate" title={whole}>
      {children}
    </span>
  );
}

/** The one row a table shows in place of its rows when its list could not be loaded. */
export function FailedLoadRow({ columns }: { columns: number }) {
  return (
    <TableRow>
      <TableCell colSpan={columns} className="text-center text-red-700">
        <span role="alert">{listFailedText}</span>
      </TableCell>
    </TableRow>
  );
}

/** The fixed widths of the row number and action columns; the text columns share the rest. */
export const numberColumnClass = "w-20";
export const actionColumnClass = "w-40";

// The Edit and Delete buttons of one table row.
export function RowActions({ onEdit, onDelete, deleting = false }: { onEdit: () => void; onDelete: () => void; deleting?: boolean }) {
  return (
    <>
      <HoverLabel text="Edit">
        <AppButton color="blue" size="xs" aria-label="Edit" onClick={onEdit}>
          <Pencil className="h-4 w-4" aria-hidden />
        </AppButton>
      </HoverLabel>
      <HoverLabel text="Delete">
        <AppButton color="failure" size="xs" aria-label="Delete" busy={deleting} onClick={onDelete}>
          <Trash2 className="h-4 w-4" aria-hidden />
        </AppButton>
      </HoverLabel>
    </>
  );
}

export function RecordListView<R>({ title, list, columns, rowKey, onEdit, onDelete, deleting, onAdd }: RecordListViewProps<R>) {
  const searchWith = (input: HTMLInputElement) => list.search(input.value);
  return (
    <section className="m-4 flex flex-col gap-4 rounded-lg bg-white p-6 shadow">
      <h1 className="sr-only">{title}</h1>
      <TextInput
        id="search"
        name="search"
        type="search"
        placeholder="Search item"
        onChange={(event) => searchWith(event.currentTarget)}
        onClick={(event) => searchWith(event.currentTarget)}
      />
      <div className="overflow-x-auto">
        <Table striped hoverable className="table-fixed">
          <TableHead>
            <TableHeadCell className={numberColumnClass}>No</TableHeadCell>
            {columns.map((column) => (
              <TableHeadCell key={column.header}>{column.header}</TableHeadCell>
            ))}
            <TableHeadCell className={actionColumnClass}>Action</TableHeadCell>
          </TableHead>
          <TableBody className="divide-y">
            {list.failed && <FailedLoadRow columns={columns.length + 2} />}
            {list.rows.map((record, index) => (
              <TableRow key={rowKey(record)}>
                <TableCell>{(list.page - 1) * pageSize + index + 1}</TableCell>
                {columns.map((column) => (
                  <TableCell key={column.header}>
                    <CellText>{column.cell(record)}</CellText>
                  </TableCell>
                ))}
                <TableCell>
                  <div className="flex gap-2">
                    <RowActions onEdit={() => onEdit(record)} onDelete={() => onDelete(record)} deleting={deleting?.(record)} />
                  </div>
                </TableCell>
              </TableRow>
            ))}
          </TableBody>
        </Table>
      </div>
      <div className="flex justify-center">
        {/* The pager needs at least one page; an empty list still shows page 1. */}
        <Pagination currentPage={list.page} totalPages={Math.max(list.totalPages, 1)} onPageChange={list.setPage} showIcons />
      </div>
      <AppButton color="dark" className="fixed right-6 bottom-14 z-10 cursor-pointer" onClick={onAdd}>
        Tambah
      </AppButton>
    </section>
  );
}
