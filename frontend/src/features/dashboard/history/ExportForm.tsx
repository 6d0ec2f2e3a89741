import { useMemo, useRef, useState, type FormEvent, type MouseEvent, type RefObject } from "react";
import Datepicker, { type DateValueType } from "react-tailwindcss-datepicker";
import { Label } from "flowbite-react";
import { Clock, FileDown, Send } from "lucide-react";
import { AppButton } from "@/shared/forms/AppButton";
import { TextField } from "@/shared/forms/TextField";
import { dayFormat, rangeLimit, typedDay } from "./export-rows";
import { calendarClass, useEscapeClosesCalendars } from "./use-escape-closes-calendars";

/** What the export form holds; the modal keeps it, so it outlives the form's closing. */
export interface ExportInputs {
  startDay: Date | null;
  endDay: Date | null;
  startTime: string;
  endTime: string;
}

export const emptyExportInputs: ExportInputs = { startDay: null, endDay: null, startTime: "", endTime: "" };

const dayFieldNames = ["startDate", "endDate"] as const;
const partialDayText = `Enter the whole date as ${dayFormat}`;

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
  day: Date | null;
  onDayChange: (day: Date | null) => void;
  /** True while the form handles a change typed into one of its fields. */
  typing: RefObject<boolean>;
  earliest: Date;
  timeName: string;
  time: string;
  onTimeChange: (value: string) => void;
}

/** One end of the range: a day from the calendar beside a time of day. */
function LimitField({ label, dayId, day, onDayChange, typing, earliest, timeName, time, onTimeChange }: LimitFieldProps) {
  // The picker shows the day it is given in its own words; while the typed text is no
  // whole date it is given none, so it leaves the text alone instead of rewriting it from
  // its guess at the part typed so far ("2" would become a day of the year 2).
  const value = useMemo<DateValueType>(() => (day ? { startDate: day, endDate: day } : null), [day]);
  const change = (picked: DateValueType, input?: HTMLInputElement | null) => {
    if (typing.current) onDayChange(typedDay(input?.value ?? ""));
    else onDayChange(picked?.startDate ? new Date(picked.startDate) : null);
  };
  return (
    <div>
      <Label htmlFor={dayId}>{label}</Label>
      <div className="flex items-center gap-2">
        <div className="grow">
          <Datepicker
            inputId={dayId}
            inputName={dayId}
            required
            asSingle
            useRange={false}
            displayFormat={dayFormat}
            value={value}
            onChange={change}
            minDate={earliest}
            startFrom={earliest}
            containerClassName={(classes) => `${classes} vk-datepicker`}
            popupClassName={(classes) => `${classes} ${calendarClass}`}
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
  // The picker reports a typed text and a pick in its calendar alike; only typing is
  // wrapped in a change event of the form, which says which one came.
  const typing = useRef(false);
  const formRef = useRef<HTMLFormElement>(null);
  useEscapeClosesCalendars(formRef);

  // Before the browser checks the form: a date field whose text is no whole date holds no
  // day, and says so, whatever was picked or typed into it before.
  const checkDays = (form: HTMLFormElement | null) => {
    for (const name of dayFieldNames) {
      const field = form?.elements.namedItem(name);
      if (!(field instanceof HTMLInputElement)) continue;
      field.setCustomValidity(field.value === "" || typedDay(field.value) ? "" : partialDayText);
    }
  };

  // The range is read from what the fields show.
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const data = new FormData(event.currentTarget);
    const text = (name: string) => String(data.get(name) ?? "");
    const [start, end] = dayFieldNames.map((name) => typedDay(text(name)));
    if (!start || !end) return;
    onExport({ start: rangeLimit(start, text("startTime"), "start"), end: rangeLimit(end, text("endTime"), "end") });
  };

  return (
    <form
      ref={formRef}
      id="exportProcess"
      className={shown ? "flex flex-col gap-4" : "hidden"}
      onSubmit={submit}
      onChangeCapture={() => (typing.current = true)}
      onChange={() => (typing.current = false)}
    >
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2">
        <LimitField
          label="Start Date"
          dayId="startDate"
          day={startDay}
          onDayChange={(day) => onInputsChange({ startDay: day })}
          typing={typing}
          earliest={earliest}
          timeName="startTime"
          time={startTime}
          onTimeChange={(value) => onInputsChange({ startTime: value })}
        />
        <LimitField
          label="End Date"
          dayId="endDate"
          day={endDay}
          onDayChange={(day) => onInputsChange({ endDay: day })}
          typing={typing}
          earliest={earliest}
          timeName="endTime"
          time={endTime}
          onTimeChange={(value) => onInputsChange({ endTime: value })}
        />
      </div>
      <div className="flex items-center gap-4">
        <AppButton
          type="submit"
          color="cyan"
          size="sm"
          busy={progress !== null}
          onClick={(event: MouseEvent<HTMLButtonElement>) => checkDays(event.currentTarget.form)}
        >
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
