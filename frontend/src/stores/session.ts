// The signed-in session as the page keeps it. No screen writes `email` or `password`;
// they exist so that the hand-over to the native side sends empty texts.
import { storageKeys, userStorageKey } from "./storage-keys";
import { booleanEncoding, defaultUser, persistentValue, textEncoding, userEncoding } from "./persistent-value";
import type { UserRecord } from "@/page-api/commands";

export const is_authenticated = persistentValue(storageKeys.is_authenticated, false, booleanEncoding);
export const is_admin = persistentValue(storageKeys.is_admin, false, booleanEncoding);
export const token = persistentValue(storageKeys.token, "", textEncoding);
export const refresh_token = persistentValue(storageKeys.refresh_token, "", textEncoding);
export const expired_time = persistentValue(storageKeys.expired_time, "", textEncoding);
export const email = persistentValue(storageKeys.email, "", textEncoding);
export const password = persistentValue(storageKeys.password, "", textEncoding);
export const user = persistentValue<UserRecord>(userStorageKey, defaultUser, userEncoding);

function setter<T>(store: { set: (value: T) => void }) {
  return <V extends T>(value: V): V => {
    store.set(value);
    return value;
  };
}

export const setIsAuthenticated = setter<boolean | undefined>(is_authenticated);
export const setIsAdmin = setter<boolean | undefined>(is_admin);
export const setToken = setter<string | undefined>(token);
export const setRefreshToken = setter<string | undefined>(refresh_token);
export const setExpiredTime = setter<string | undefined>(expired_time);
export const setUser = setter<UserRecord | undefined>(user);
