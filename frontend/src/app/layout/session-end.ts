// Ending the signed-in session on the page's side; the native side keeps its token
// until the next sign-in replaces it.
import moment from "moment";
import {
  expired_time,
  setExpiredTime,
  setIsAdmin,
  setIsAuthenticated,
  setRefreshToken,
  setToken,
  setUser,
} from "@/stores/session";
import { defaultUser } from "@/stores/persistent-value";

// Texts that are not ISO 8601 fall back to the browser's date parsing; no warning.
moment.suppressDeprecationWarnings = true;

/** The drawer's "Logout": keeps the role and the expiry until the next sign-in. */
export function logout(): void {
  setIsAuthenticated(false);
  setToken("");
  setRefreshToken("");
  setUser(defaultUser);
}

/** The user menu's "Sign out", and the end of an expired session. */
export function signOut(): void {
  logout();
  setIsAdmin(false);
  setExpiredTime("");
}

/** Signs out when the stored expiry has passed; an empty or unreadable expiry never does. */
export function checkSessionExpiry(now: moment.Moment = moment()): void {
  const text = expired_time.get();
  if (!text) return;
  const expiry = moment(text);
  if (expiry.isValid() && now.isAfter(expiry)) signOut();
}
