// The screens inside the dashboard layout; which set applies depends on the role.
import { Route, Routes } from "react-router";
import { useStore } from "@nanostores/react";
import { is_admin } from "@/stores/session";
import { DashboardPage } from "@/screens/dashboard/DashboardPage";
import { GroupsPage } from "@/screens/groups/GroupsPage";
import { DevicesPage } from "@/screens/devices/DevicesPage";
import { UsersPage } from "@/screens/users/UsersPage";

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
