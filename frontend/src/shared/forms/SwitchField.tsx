export interface SwitchFieldProps {
  label: string;
  id: string;
  name: string;
  value: string;
  defaultChecked?: boolean;
}

/** A checkbox drawn as a switch; the form gets its value only while it is on. */
export function SwitchField({ label, id, name, value, defaultChecked }: SwitchFieldProps) {
  return (
    <div>
      <span className="mb-2 block text-sm font-medium text-gray-900">{label}</span>
      <label htmlFor={id} className="inline-flex cursor-pointer items-center">
        <input id={id} type="checkbox" name={name} value={value} defaultChecked={defaultChecked} className="peer sr-only" />
        <span className="relative h-6 w-11 rounded-full bg-gray-200 peer-checked:bg-blue-600 after:absolute after:start-[2px] after:top-[2px] after:h-5 after:w-5 after:rounded-full after:bg-white after:transition-all after:content-[''] peer-checked:after:translate-x-full peer-focus:ring-4 peer-focus:ring-blue-300" />
        <span className="ms-3 text-sm font-medium text-gray-900">{label}</span>
      </label>
    </div>
  );
}
