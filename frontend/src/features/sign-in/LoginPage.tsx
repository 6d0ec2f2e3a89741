import { useEffect, useState, type FormEvent } from "react";
import { useStore } from "@nanostores/react";
import { LayoutFragment } from "@/shared/LayoutFragment";
import { ToastArea } from "@/shared/toasts";
import { formObject } from "@/shared/forms/form-values";
import { TextField } from "@/shared/forms/TextField";
import { email, is_authenticated, password, token } from "@/stores/session";
import type { LoginRequest } from "@/page-api/commands";
import { handOverSession } from "./session-hand-over";
import { signIn } from "./sign-in";

function useBackButtonLock() {
  useEffect(() => {
    // A step back lands on the pushed entry and is undone at once.
    window.history.pushState(window.history.state, "", window.location.href);
    const forward = () => window.history.go(1);
    window.addEventListener("popstate", forward);
    return () => window.removeEventListener("popstate", forward);
  }, []);
}

export function LoginPage() {
  const [busy, setBusy] = useState(false);
  const signedIn = useStore(is_authenticated);
  // Read here so that storage shows what the hand-over sends (empty texts at first).
  useStore(email);
  useStore(password);
  useStore(token);
  useBackButtonLock();

  useEffect(() => {
    handOverSession().catch((error: unknown) => console.error("session hand-over failed:", error));
  }, [signedIn]);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const { email = "", password = "" } = formObject(event.currentTarget) as Partial<LoginRequest>;
    setBusy(true);
    // On success the page stays busy until the dashboard is loaded.
    if (!(await signIn({ email, password }))) setBusy(false);
  };

  return (
    <LayoutFragment>
      <ToastArea />
      <main className="flex min-h-screen items-center justify-center bg-white">
        <div className="flex w-full max-w-sm flex-col gap-6 px-4">
          <h1 className="text-center text-3xl font-bold text-gray-900">Vrel Korden</h1>
          <form name="loginForm" className="flex flex-col gap-4" onSubmit={submit}>
            <TextField id="email" label="Email" name="email" type="email" required disabled={busy} />
            <TextField id="password" label="Password" name="password" type="password" required disabled={busy} />
            <button
              type="submit"
              disabled={busy}
              className="flex h-11 items-center justify-center rounded-lg bg-blue-700 px-5 text-sm font-medium text-white hover:bg-blue-800 focus:ring-4 focus:ring-blue-300 focus:outline-none disabled:cursor-not-allowed"
            >
              {busy ? (
                <span role="status" aria-label="Signing in" className="h-8 w-8 animate-spin rounded-full border-4 border-gray-200 border-t-blue-600" />
              ) : (
                "Login"
              )}
            </button>
          </form>
        </div>
      </main>
    </LayoutFragment>
  );
}
