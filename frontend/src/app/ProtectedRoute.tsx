import type { ComponentType } from "react";
import { Navigate } from "react-router";
import { useStore } from "@nanostores/react";
import { is_authenticated } from "@/stores/session";

/** Draws the component for a signed-in session; otherwise sends the router to "/login". */
export function ProtectedRoute({ component: Component }: { component: ComponentType }) {
  const signedIn = useStore(is_authenticated);
  return signedIn === true ? <Component /> : <Navigate to="/login" />;
}
