import { TextField, type TextFieldProps } from "./TextField";

export function PasswordField(props: TextFieldProps) {
  return <TextField {...props} type="password" />;
}
