import { useMemo, useState, type FormEvent } from "react";
import Datepicker, { type DateValueType } from "react-tailwindcss-datepicker";
import { Label } from "flowbite-react";
import { Clock, FileDown, Send } from "lucide-react";
import { AppButton } from "@/forms/AppButton";
import { TextField } from "@/forms/TextField";
import { rangeLimit } from "./export-rows";

export interface ExportFormProps {
  shown: boolean;
  onExport: (range: { start: Date; end: Date }) => void;
}

const emptyDay: DateValueType = { startDate: null, endDate: null };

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

/** The export's time range; it keeps what was entered while hidden and while the modal is closed. */
export function ExportForm({ shown, onExport }: ExportFormProps) {
  const earliest = useMemo(() => new Date(Date.now() - 7 * 24 * 60 * 60 * 1000), []);
  const [startDay, setStartDay] = useState<DateValueType>(emptyDay);
  const [endDay, setEndDay] = useState<DateValueType>(emptyDay);
  const [startTime, setStartTime] = useState("");
  const [endTime, setEndTime] = useState("");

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
          onDayChange={setStartDay}
          earliest={earliest}
          timeName="startTime"
          time={startTime}
          onTimeChange={setStartTime}
        />
        <LimitField
          label="End Date"
          dayId="endDate"
          day={endDay}
          onDayChange={setEndDay}
          earliest={earliest}
          timeName="endTime"
          time={endTime}
          onTimeChange={setEndTime}
        />
      </div>
      <div>
        <AppButton type="submit" color="cyan" size="sm">
          Proceed {"\u00a0"}
          <Send aria-hidden className="h-4 w-4" />
        </AppButton>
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
