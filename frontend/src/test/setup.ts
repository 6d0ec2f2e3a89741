import "@testing-library/jest-dom/vitest";
import { afterAll, afterEach } from "vitest";
import { cleanup } from "@testing-library/react";
import { cleanStores } from "nanostores";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

// A session store that lost its last subscriber leaves its storage listeners for a moment
// after; cleaned here, they cannot outlive the file's window.
afterAll(async () => {
  const session = await import("@/stores/session");
  cleanStores(session.is_authenticated, session.is_admin, session.token, session.refresh_token,
    session.expired_time, session.email, session.password, session.user);
});
