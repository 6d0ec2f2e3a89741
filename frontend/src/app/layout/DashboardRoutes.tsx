// The screens inside the dashboard layout; which set applies depends on the role.
import { Route, Routes } from "react-router";
import { useStore } from "@nanostores/react";
import { is_admin } from "@/stores/session";
import { DashboardPage } from "@/features/dashboard/DashboardPage";
import { GroupsPage } from "@/features/groups/GroupsPage";
import { DevicesPage } from "@/features/devices/DevicesPage";
import { UsersPage } from "@/features/users/UsersPage";

export function DashboardRoutes() {
  const admin = useStore(is_admin);
  if (admin === true) {
    return (
      <Routes>
        <Route path="/" element={<DashboardPage />} />
        <Route path="/group" element={<GroupsPage />} />
        <Route path="/device" element={<DevicesPage />} />
        <Route path="/user" element={<UsersPage />} />
      </Routes>
    );
  }
  if (admin === false) {
    return (
      <Routes>
        <Route path="/" element={<DashboardPage />} />
        <Route path="/device" element={<DevicesPage />} />
      </Routes>
    );
  }
  return null;
}
