import { useState, type FormEvent } from "react";
import Datepicker, { type DateValueType } from "react-tailwindcss-datepicker";
import { Label } from "flowbite-react";
import { Clock, FileDown, Send } from "lucide-react";
import { AppButton } from "@/shared/forms/AppButton";
import { TextField } from "@/shared/forms/TextField";
import { rangeLimit } from "./export-rows";

/** What the export form holds; the modal keeps it, so it outlives the form's closing. */
export interface ExportInputs {
  startDay: DateValueType;
  endDay: DateValueType;
  startTime: string;
  endTime: string;
}

const emptyDay: DateValueType = { startDate: null, endDate: null };
export const emptyExportInputs: ExportInputs = { startDay: emptyDay, endDay: emptyDay, startTime: "", endTime: "" };

export interface ExportFormProps {
  shown: boolean;
  inputs: ExportInputs;
  onInputsChange: (change: Partial<ExportInputs>) => void;
  /** The number of records found so far while an export runs; null otherwise. */
  progress: number | null;
  onExport: (range: { start: Date; end: Date }) => void;
}

interface LimitFieldProps {
  label: string;
  dayId: string;
  day: DateValueType;
  onDayChange: (value: DateValueType) => void;
  earliest: Date;
  timeName: string;
  time: string;
  onTimeChange: (value: string) => void;
}

/** One end of the range: a day from the calendar beside a time of day. */
function LimitField({ label, dayId, day, onDayChange, earliest, timeName, time, onTimeChange }: LimitFieldProps) {
  return (
    <div>
      <Label htmlFor={dayId}>{label}</Label>
      <div className="flex items-center gap-2">
        <div className="grow">
          <Datepicker
            inputId={dayId}
            asSingle
            useRange={false}
            value={day}
            onChange={onDayChange}
            minDate={earliest}
            startFrom={earliest}
            inputClassName={(classes) => `${classes} border`}
          />
        </div>
        <div className="flex items-center gap-2">
          <Clock aria-hidden className="h-5 w-5 text-gray-500" />
          <TextField
            id={timeName}
            name={timeName}
            type="time"
            required
            defaultValue={time}
            onChange={(event) => onTimeChange(event.currentTarget.value)}
          />
        </div>
      </div>
    </div>
  );
}

/** The export's time range, drawn from and reported to the modal's state. */
export function ExportForm({ shown, inputs, onInputsChange, progress, onExport }: ExportFormProps) {
  const [earliest] = useState(() => new Date(Date.now() - 7 * 24 * 60 * 60 * 1000));
  const { startDay, endDay, startTime, endTime } = inputs;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const data = new FormData(event.currentTarget);
    onExport({
      start: rangeLimit(startDay?.startDate ?? null, String(data.get("startTime") ?? ""), "start"),
      end: rangeLimit(endDay?.startDate ?? null, String(data.get("endTime") ?? ""), "end"),
    });
  };

  return (
    <form id="exportProcess" className={shown ? "flex flex-col gap-4" : "hidden"} onSubmit={submit}>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <LimitField
          label="Start Date"
          dayId="startDate"
          day={startDay}
          onDayChange={(value) => onInputsChange({ startDay: value })}
          earliest={earliest}
          timeName="startTime"
          time={startTime}
          onTimeChange={(value) => onInputsChange({ startTime: value })}
        />
        <LimitField
          label="End Date"
          dayId="endDate"
          day={endDay}
          onDayChange={(value) => onInputsChange({ endDay: value })}
          earliest={earliest}
          timeName="endTime"
          time={endTime}
          onTimeChange={(value) => onInputsChange({ endTime: value })}
        />
      </div>
      <div className="flex items-center gap-4">
        <AppButton type="submit" color="cyan" size="sm" busy={progress !== null}>
          Proceed {"\u00a0"}
          <Send aria-hidden className="h-4 w-4" />
        </AppButton>
        {progress !== null && (
          <span role="status" className="text-sm text-gray-600">
            Collecting records: {progress} so far
          </span>
        )}
      </div>
    </form>
  );
}

// The kit names its success colour green and its info colour cyan.
export function ExportToggle({ onClick }: { onClick: () => void }) {
  return (
    <AppButton color="green" size="sm" onClick={onClick}>
      Export Data {"\u00a0"}
      <FileDown aria-hidden className="h-4 w-4" />
    </AppButton>
  );
}
