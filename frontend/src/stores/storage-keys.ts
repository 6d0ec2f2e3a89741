import { settings, type StorageEnvironment } from "@/settings";

export type SessionItem =
  | "token"
  | "refresh_token"
  | "email"
  | "password"
  | "expired_time"
  | "is_authenticated"
  | "is_admin"
  | "window";

export const storageKeyTable: Record<StorageEnvironment, Record<SessionItem, string>> = {
  development: {
    token: "token",
    refresh_token: "refreshToken",
    email: "email",
    password: "password",
    expired_time: "expiredTime",
    is_authenticated: "isAuthenticated",
    is_admin: "isAdmin",
    window: "window",
  },
  staging: {
    token: "token_staging",
    refresh_token: "refreshToken_staging",
    email: "email_staging",
    password: "password_staging",
    expired_time: "expiredTime_staging",
    is_authenticated: "isAuthenticated_staging",
    is_admin: "isAdmin_staging",
    window: "window_staging",
  },
  production: {
    token: "_t",
    refresh_token: "_rt",
    email: "_e",
    password: "_p",
    expired_time: "_et",
    is_authenticated: "_ia",
    is_admin: "_iaa",
    window: "_wp",
  },
};

export const storageKeys = storageKeyTable[settings.storageEnvironment];

/** The user record's key, the same in every environment. */
export const userStorageKey = "user";
