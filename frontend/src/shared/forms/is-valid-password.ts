/** At least 8 UTF-16 units, with at least one ASCII letter and one digit. */
export function isValidPassword(text: string): boolean {
  return text.length >= 8 && /[A-Za-z]/.test(text) && /[0-9]/.test(text);
}
