import { createBrowserRouter, type RouteObject } from "react-router";
import { LoginRoute } from "@/app/startup/LoginRoute";
import { SplashScreen } from "@/app/startup/SplashScreen";
import { DashboardLayout } from "@/app/layout/DashboardLayout";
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
