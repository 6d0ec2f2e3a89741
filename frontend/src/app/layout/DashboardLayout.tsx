import { useEffect, useMemo, useState } from "react";
import { useLocation } from "react-router";
import { useStore } from "@nanostores/react";
import { Drawer, DrawerHeader, DrawerItems, Dropdown, DropdownHeader, DropdownItem } from "flowbite-react";
import { LayoutFragment } from "@/shared/LayoutFragment";
import { CommandCache } from "@/page-api/hooks";
import { DashboardRoutes } from "@/app/layout/DashboardRoutes";
import { ToastArea } from "@/shared/toasts";
import { AppButton } from "@/shared/forms/AppButton";
import { PageContext, type PageContextValue } from "@/shared/forms/PageContext";
import { OfflineBanner } from "@/app/startup/OfflineBanner";
import { getAppVersion, versionPlaceholder } from "@/app/startup/app-version";
import { user } from "@/stores/session";
import { settings } from "@/settings";
import logo from "@/assets/icon.png";
import { ChangePasswordModal } from "./ChangePasswordModal";
import { SideNavigation } from "./SideNavigation";
import { checkSessionExpiry, signOut } from "./session-end";
import { useFocusEventsSuppressed } from "./use-focus-events-suppressed";

export function DashboardLayout() {
  const location = useLocation();
  const account = useStore(user);
  const [version, setVersion] = useState(versionPlaceholder);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [passwordModalOpen, setPasswordModalOpen] = useState(false);
  const pageContext = useMemo<PageContextValue>(
    () => ({ editPassword: { openModal: passwordModalOpen, setOpenModal: setPasswordModalOpen } }),
    [passwordModalOpen],
  );

  useFocusEventsSuppressed();
  useEffect(() => {
    getAppVersion().then(setVersion, () => {});
    checkSessionExpiry();
  }, [location]);

  return (
    <CommandCache>
      <LayoutFragment>
        <ToastArea />
        <Drawer open={drawerOpen} onClose={() => setDrawerOpen(false)} position="left">
          <DrawerHeader title="Vrel Korden" titleIcon={() => null} />
          <DrawerItems>
            <SideNavigation />
          </DrawerItems>
        </Drawer>
        <PageContext.Provider value={pageContext}>
          <ChangePasswordModal id="CHANGE_PASSWORD_MODAL" />
        </PageContext.Provider>
        <div className="min-h-screen bg-gray-100 pb-16">
          <header className="flex items-center justify-between bg-white px-4 py-2 shadow-sm">
            <AppButton color="light" onClick={() => setDrawerOpen(true)}>
              Menu
            </AppButton>
            <Dropdown
              dismissOnClick={false}
              placement="bottom-end"
              renderTrigger={() => (
                <button
                  type="button"
                  aria-label="User menu"
                  className="h-12 w-12 cursor-pointer overflow-hidden rounded-full border-4 border-gray-300 bg-white"
                >
                  <img src={logo} alt="Vrel Korden" className="h-full w-full object-cover" />
                </button>
              )}
            >
              <DropdownHeader>
                <span className="block text-sm font-medium">{account?.name ?? ""}</span>
              </DropdownHeader>
              <DropdownItem onClick={() => setPasswordModalOpen((open) => !open)}>Change Password</DropdownItem>
              <DropdownItem onClick={signOut}>Sign out</DropdownItem>
            </Dropdown>
          </header>
          <main>
            <DashboardRoutes />
          </main>
          <footer className="fixed bottom-0 left-0 w-full bg-white py-2 text-center text-sm text-gray-500 italic">
            © {new Date().getFullYear()} {settings.makerName} - <span className="font-semibold">v{version}</span>
          </footer>
        </div>
        <OfflineBanner />
      </LayoutFragment>
    </CommandCache>
  );
}
