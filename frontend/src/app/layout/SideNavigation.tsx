import { useNavigate } from "react-router";
import { useStore } from "@nanostores/react";
import { Sidebar, SidebarItem, SidebarItemGroup, SidebarItems } from "flowbite-react";
import { Car, LayoutDashboard, LogOut, Users, type LucideIcon } from "lucide-react";
import { v4 as uuid } from "uuid";
import { is_admin } from "@/stores/session";
import { logout } from "./session-end";

interface MenuEntry {
  key: string;
  label: string;
  icon: LucideIcon;
  to: string;
}

const entry = (label: string, icon: LucideIcon, to: string): MenuEntry => ({ key: uuid(), label, icon, to });
const dashboard = entry("Dashboard", LayoutDashboard, "/dashboard");
const adminEntries = [entry("User", Users, "/dashboard/user"), entry("Device", Car, "/dashboard/device")];
const userEntries = [entry("Device", Car, "/dashboard/device")];

function EntryIcon({ icon: Icon }: { icon: LucideIcon }) {
  return <Icon size={20} />;
}

export function SideNavigation() {
  const navigate = useNavigate();
  const admin = useStore(is_admin);
  const roleEntries = admin === true ? adminEntries : admin === false ? userEntries : [];

  return (
    <Sidebar aria-label="Menu" className="w-full [&>div]:bg-transparent [&>div]:px-0">
      <SidebarItems>
        <SidebarItemGroup>
          {[dashboard, ...roleEntries].map(({ key, label, icon, to }) => (
            <SidebarItem
              key={key}
              as="button"
              className="w-full cursor-pointer text-left font-poppins font-medium"
              icon={() => <EntryIcon icon={icon} />}
              onClick={() => navigate(to)}
            >
              {label}
            </SidebarItem>
          ))}
          <SidebarItem
            as="button"
            className="w-full cursor-pointer text-left font-poppins font-medium"
            icon={() => <EntryIcon icon={LogOut} />}
            onClick={logout}
          >
            Logout
          </SidebarItem>
        </SidebarItemGroup>
      </SidebarItems>
    </Sidebar>
  );
}
