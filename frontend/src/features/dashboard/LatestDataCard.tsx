import moment from "moment";
import { Badge, Table, TableBody, TableCell, TableHead, TableHeadCell, TableRow } from "flowbite-react";
import { AppButton } from "@/shared/forms/AppButton";
import { valueText } from "@/shared/json";
import type { SelectedDevice } from "./device-records";

/** A device that never reported has no receive time; the current time would read as "just now". */
export const noReceiveTime = "-";

function receiveTime(value: SelectedDevice["recvServerTime"]): string {
  return value ? moment(value).format("LLL") : noReceiveTime;
}

function middlewareText(value: SelectedDevice["middlewares"]): string {
  return Array.isArray(value) ? value.map((name) => valueText(name)).join(", ") : valueText(value);
}

export interface LatestDataCardProps {
  device: SelectedDevice;
  onToggleHistory: () => void;
}

// A long IMEI or list of middlewares is cut at its column's end; the whole text is its tooltip.
function CutBadge({ color, text }: { color: string; text: string }) {
  return (
    <Badge color={color} className="inline-block max-w-full truncate" title={text}>
      {text}
    </Badge>
  );
}

export function LatestDataCard({ device, onToggleHistory }: LatestDataCardProps) {
  const keys = Object.keys(device.properties);
  return (
    <section className="rounded-lg bg-white p-4 shadow" aria-label="Latest Data">
      <p className="font-bold">Latest Data:</p>
      <hr className="my-2 border-gray-200" />
      <div className="grid grid-cols-3 gap-4">
        <div className="min-w-0">
          <p>Imei:</p>
          <CutBadge color="warning" text={valueText(device.device_unique_id)} />
        </div>
        <div className="min-w-0">
          <p>Receive Time Server:</p>
          <CutBadge color="info" text={receiveTime(device.recvServerTime)} />
        </div>
        <div className="min-w-0">
          <p>Middlewares:</p>
          <CutBadge color="indigo" text={middlewareText(device.middlewares)} />
        </div>
        <div className="col-span-3 overflow-x-auto">
          <p>Properties:</p>
          <Table hoverable striped aria-label="Properties">
            <TableHead>
              <TableRow>
                {keys.map((key) => (
                  <TableHeadCell key={key}>{key}</TableHeadCell>
                ))}
              </TableRow>
            </TableHead>
            <TableBody>
              <TableRow>
                {keys.map((key) => (
                  <TableCell key={key}>{valueText(device.properties[key])}</TableCell>
                ))}
              </TableRow>
            </TableBody>
          </Table>
        </div>
      </div>
      <br />
      <AppButton color="light" onClick={onToggleHistory}>
        History
      </AppButton>
    </section>
  );
}
