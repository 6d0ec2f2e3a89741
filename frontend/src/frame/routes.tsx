import { createBrowserRouter, type RouteObject } from "react-router";
import { LoginRoute } from "@/startup/LoginRoute";
import { SplashScreen } from "@/startup/SplashScreen";
import { DashboardLayout } from "@/layout/DashboardLayout";
import { NotFoundPage } from "./NotFoundPage";
import { ProtectedRoute } from "./ProtectedRoute";

export const appRoutes: RouteObject[] = [
  { path: "/", element: <LoginRoute /> },
  { path: "/login", element: <LoginRoute /> },
  { path: "/dashboard/*", element: <ProtectedRoute component={DashboardLayout} /> },
  { path: "/splashscreen", element: <SplashScreen /> },
  { path: "*", element: <NotFoundPage /> },
];

export function createAppRouter() {
  return createBrowserRouter(appRoutes);
}
