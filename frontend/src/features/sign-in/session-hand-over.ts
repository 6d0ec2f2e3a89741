// Gives the native side the stored session before the dashboard is loaded, so that
// every later backend command carries the token.
import { callCommand } from "@/page-api/commands";
import { email, is_authenticated, password, token } from "@/stores/session";
import { loadPage } from "@/shared/full-load";

export async function handOverSession(): Promise<void> {
  const known = await callCommand("check_credentials");
  if (is_authenticated.get() !== true) return;
  if (known) {
    loadPage("/dashboard");
    return;
  }
  const accepted = await callCommand("set_credentials", {
    data: { email: email.get() ?? "", password: password.get() ?? "", token: token.get() ?? "" },
  });
  if (accepted) loadPage("/dashboard");
}
