// A file of its own: the stores must not have been read before the page is shown.
import { expect, it, vi } from "vitest";
import { render } from "@testing-library/react";
import { fakeNativeSide, quietStartup } from "@/test/fake-shell";
import { storageKeys } from "@/stores/storage-keys";
import { unscrambleText } from "@/stores/scrambler";
import { LoginPage } from "./LoginPage";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));

it("leaves the empty texts and a signed-out flag in storage once the sign-in page is shown", () => {
  expect(localStorage.length).toBe(0);
  fakeNativeSide(quietStartup);
  render(<LoginPage />);
  expect(localStorage.getItem(storageKeys.email)).toBe("");
  expect(localStorage.getItem(storageKeys.password)).toBe("");
  expect(unscrambleText(localStorage.getItem(storageKeys.is_authenticated) ?? "")).toBe("false");
});

