import { useEffect } from "react";
import { LoginPage } from "@/features/sign-in/LoginPage";
import { runStartupSequence } from "./run-startup-sequence";

export function LoginRoute() {
  useEffect(() => {
    void runStartupSequence();
  }, []);
  return <LoginPage />;
}
