import { beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import L from "leaflet";
import moment from "moment";
import { toast } from "sonner";
import type { TileLayerProps } from "react-leaflet";
import { act } from "react";
import { createMemoryRouter, RouterProvider } from "react-router";
import { renderScreen } from "@/test/fresh-cache";
import { afterGivenReplies, fakeNativeSide, quietStartup } from "@/test/fake-shell";
import { appRoutes } from "@/app/routes";
import { setExpiredTime, setIsAdmin, setIsAuthenticated, setUser } from "@/stores/session";
import { DashboardPage } from "./DashboardPage";
import { markerPlaces, type DeviceRecord } from "./device-records";
import { inNextTask } from "@/shared/next-task";

vi.mock("@/page-api/shell", async (importOriginal) => ({ ...(await importOriginal()), invoke: vi.fn() }));
// The fleet's steps run as they do in the page unless a test holds them back.
vi.mock("@/shared/next-task", async (importOriginal) => {
  const real = await importOriginal<typeof import("@/shared/next-task")>();
  return { inNextTask: vi.fn(real.inNextTask) };
});
// No tiles are fetched in tests: the tile layer stays, with an empty address.
vi.mock("react-leaflet", async (importOriginal) => {
  const leaflet = await importOriginal<typeof import("react-leaflet")>();
  return { ...leaflet, TileLayer: (props: TileLayerProps) => <leaflet.TileLayer {...props} url="" /> };
});

const near = { uniqueId: "860000000000001", latestData: { lat: -6.2, lon: 106.8, speed: 12 }, middlewares: ["geo", "fuel"] };
const nearToo = { uniqueId: "860000000000002", latestData: { latitude: -6.2001, longitude: 106.8001 }, middlewares: [] };
const apart = { uniqueId: "860000000000003", latestData: { lat: -6.3, lon: 106.9 }, middlewares: [] };
const silent = { uniqueId: "860000000000004", middlewares: [] };
const devices = [near, nearToo, apart, silent];

// A device that never reported has neither latest data nor a receive time.
function single(args: Record<string, unknown>) {
  return devices
    .filter((device) => device.uniqueId === args.id)
    .map((device) => ("latestData" in device ? { ...device, recvServerTime: "2026-03-04T05:06:00Z" } : device));
}

const receiveTimeBadge = (card: HTMLElement) => within(card).getByText("Receive Time Server:").nextElementSibling?.textContent;

const answers = {
  current_window: () => "main",
  get_list_device: () => devices,
  get_location: () => ({ lat: -6.25, lon: 106.85 }),
  get_single_device: single,
  get_single_latest_data: () => [],
  get_count_devices_data: () => ({ count: 0 }),
};

let flights: [number, number][];

beforeEach(() => {
  // Leaflet measures its container; jsdom lays nothing out.
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(800);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(384);
  flights = [];
  vi.spyOn(L.Map.prototype, "flyTo").mockImplementation(function (this: L.Map, centre, zoom) {
    const { lat, lng } = L.latLng(centre);
    flights.push([lat, lng]);
    return this.setView(centre, zoom, { animate: false });
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

async function chooseInSelect(label: string) {
  fireEvent.keyDown(screen.getByLabelText("Select Device"), { key: "ArrowDown" });
  fireEvent.click(await screen.findByRole("option", { name: label }));
}

describe("position of a device", () => {
  it.each([
    ["lat and lon", { lat: 1.5, lon: 2.5 }, [1.5, 2.5]],
    ["latitude and longitude", { latitude: -3, longitude: 4 }, [-3, 4]],
    ["a zero lat or lon gives way to latitude or longitude", { lat: 0, lon: 7, latitude: 5, longitude: 8 }, [5, 7]],
    ["latitude 0 is the equator", { lat: 0, latitude: 0, lon: 9 }, [0, 9]],
  ] as const)("%s", (_, latestData, position) => {
    expect(markerPlaces([{ uniqueId: "x", latestData }]).map((place) => place.position)).toEqual([position]);
  });

  it("places no marker for a device without latest data or without a usable coordinate", () => {
    const list: DeviceRecord[] = [
      { uniqueId: "none" },
      { uniqueId: "zero", latestData: { lat: 0, lon: 5 } },
      { uniqueId: "text", latestData: { lat: "1", lon: "2" } },
      { uniqueId: "huge", latestData: { lat: 1e308, lon: 2 } },
      { uniqueId: "north of the pole", latestData: { lat: 90.5, lon: 2 } },
      { uniqueId: "round the world", latestData: { latitude: 1, longitude: -180.5 } },
      { uniqueId: "ok", latestData: { lat: 1, lon: 2 } },
      { uniqueId: "corner", latestData: { lat: -90, lon: 180 } },
    ];
    expect(markerPlaces(list).map((place) => place.device.uniqueId)).toEqual(["ok", "corner"]);
  });
});

describe("dashboard", () => {
  it("loads the devices, then the location, and shows every placed device on the map", async () => {
    const native = fakeNativeSide(answers);
    const { container } = renderScreen(<DashboardPage />);
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    expect(native.calls().map(([command]) => command)).toEqual(["current_window", "get_list_device", "get_location"]);

    // The two devices close together form one cluster; the third stands alone; the fourth has no position.
    const pane = container.querySelector(".leaflet-marker-pane")!;
    // The fleet is drawn in the tasks after the list renders, not with it.
    await waitFor(() => expect(within(pane as HTMLElement).getByText("2")).toBeInTheDocument());
    expect(pane.querySelectorAll("img.leaflet-marker-icon")).toHaveLength(1);
    expect(pane.querySelector("img")).toHaveAttribute("src", "/icon/marker.svg");

    fireEvent.keyDown(screen.getByLabelText("Select Device"), { key: "ArrowDown" });
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual(devices.map((d) => d.uniqueId));
    expect(screen.getByText("This map is not Real-Time")).toBeInTheDocument();
  });

  it.each([
    ["the window is still the splash screen", () => "main-splash"],
    ["the window's label cannot be read", () => Promise.reject("Command current_window not found")],
  ])("loads nothing and says nothing while %s", async (_, label) => {
    vi.spyOn(toast, "warning");
    const native = fakeNativeSide({ ...answers, current_window: label });
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(native.calls()).toHaveLength(1));
    await afterGivenReplies();
    expect(native.calls()).toEqual([["current_window", {}]]);
    expect(toast.warning).not.toHaveBeenCalled();
  });

  it("warns 'Failed to Fetch Data' and shows no devices when the device list is refused", async () => {
    vi.spyOn(toast, "warning");
    const native = fakeNativeSide({ ...answers, get_list_device: () => Promise.reject("Request failed with status code: 500") });
    const { container } = renderScreen(<DashboardPage />);
    await waitFor(() => expect(toast.warning).toHaveBeenCalledWith("Failed to Fetch Data", { duration: 5000 }));
    expect(native.callsOf("get_location")).toHaveLength(0);
    expect(container.querySelectorAll(".leaflet-marker-icon")).toHaveLength(0);
    fireEvent.keyDown(screen.getByLabelText("Select Device"), { key: "ArrowDown" });
    expect(screen.queryAllByRole("option")).toHaveLength(0);
    expect(flights.filter(([lat]) => lat !== -6.2)).toEqual([]);
  });

  // The location only centres the map; a geolocation service out of reach must not hide the fleet.
  it.each([
    ["the location is refused", { get_location: () => Promise.reject("Failed to send request: timeout") }],
    ["the location reply is null", { get_location: () => null }],
    // A reply that is no place on the map is a failed lookup too: the map stays at its centre.
    ...([
      ["no coordinates", { status: "fail" }],
      ["a latitude past any number", { lat: 1e308, lon: 106.8 }],
      ["a latitude north of the pole", { lat: 90.01, lon: 106.8 }],
      ["a longitude past the date line", { lat: -6.2, lon: -180.01 }],
      ["a latitude as text", { lat: "-6.2", lon: 106.8 }],
      ["a null latitude", { lat: null, lon: 106.8 }],
      ["a latitude that is an object", { lat: { value: -6.2 }, lon: 106.8 }],
    ].map(([name, reply]) => [`the location reply has ${name}`, { get_location: () => reply }]) as [string, object][]),
  ])("warns 'Failed to Fetch Data' but still shows the devices when %s", async (_, failing) => {
    vi.spyOn(toast, "warning");
    fakeNativeSide({ ...answers, ...failing });
    const { container } = renderScreen(<DashboardPage />);
    await waitFor(() => expect(toast.warning).toHaveBeenCalledWith("Failed to Fetch Data", { duration: 5000 }));
    const pane = container.querySelector(".leaflet-marker-pane")!;
    await waitFor(() => expect(within(pane as HTMLElement).getByText("2")).toBeInTheDocument());
    fireEvent.keyDown(screen.getByLabelText("Select Device"), { key: "ArrowDown" });
    expect((await screen.findAllByRole("option")).map((option) => option.textContent)).toEqual(devices.map((d) => d.uniqueId));
    expect(flights.filter(([lat]) => lat !== -6.2)).toEqual([]);
  });

  it("draws the fleet without waiting for the location, which then only moves the map", async () => {
    let answerLocation: (value: unknown) => void = () => {};
    fakeNativeSide({ ...answers, get_location: () => new Promise((resolve) => (answerLocation = resolve)) });
    const { container } = renderScreen(<DashboardPage />);
    const pane = container.querySelector(".leaflet-marker-pane") as HTMLElement;
    await waitFor(() => expect(within(pane).getByText("2")).toBeInTheDocument());
    expect(pane.querySelectorAll("img.leaflet-marker-icon")).toHaveLength(1);
    expect(flights.filter(([lat]) => lat !== -6.2)).toEqual([]);
    answerLocation({ lat: -6.25, lon: 106.85 });
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    expect(pane.querySelectorAll("img.leaflet-marker-icon")).toHaveLength(1);
  });

  it("draws the head of a large fleet at once and then places every device", async () => {
    const fleet = Array.from({ length: 3000 }, (_, i) => ({
      uniqueId: `86${String(i).padStart(13, "0")}`,
      latestData: { lat: -6.2 + (i % 50) * 1e-5, lon: 106.8 + Math.floor(i / 50) * 1e-5 },
    }));
    fakeNativeSide({ ...answers, get_list_device: () => fleet });
    const { container } = renderScreen(<DashboardPage />);
    const pane = container.querySelector(".leaflet-marker-pane") as HTMLElement;
    // Every count the one cluster shows on its way to the whole fleet.
    const counts: string[] = [];
    const watcher = new MutationObserver(() => {
      const shown = pane.textContent ?? "";
      if (shown !== "" && counts.at(-1) !== shown) counts.push(shown);
    });
    watcher.observe(pane, { childList: true, subtree: true, characterData: true });
    await waitFor(() => expect(within(pane).getByText("3000")).toBeInTheDocument(), { timeout: 10000 });
    watcher.disconnect();
    expect(Number(counts[0])).toBeLessThan(3000);
  });

  // The list renders in the task that brought its reply; a fleet drawn there too made one
  // long task of the parse and every marker, with no frame between.
  it("draws the fleet only in later tasks: the head in the first, the rest after it", async () => {
    const steps: (() => void)[] = [];
    // Held back in this test only; the others run the steps as the page does.
    onTestFinished(() => {
      vi.mocked(inNextTask).mockReset();
    });
    vi.mocked(inNextTask).mockImplementation((step) => {
      steps.push(step);
      return () => {
        const at = steps.indexOf(step);
        if (at >= 0) steps.splice(at, 1);
      };
    });
    const nextStep = () => act(() => steps.shift()?.());
    const fleet = Array.from({ length: 3000 }, (_, i) => ({
      uniqueId: `86${String(i).padStart(13, "0")}`,
      latestData: { lat: -6.2 + (i % 50) * 1e-5, lon: 106.8 + Math.floor(i / 50) * 1e-5 },
    }));
    const native = fakeNativeSide({ ...answers, get_list_device: () => fleet });
    const { container } = renderScreen(<DashboardPage />);
    const pane = container.querySelector(".leaflet-marker-pane") as HTMLElement;
    // The location is asked for once the list has rendered.
    await waitFor(() => expect(native.callsOf("get_location")).toHaveLength(1));
    await afterGivenReplies();
    expect(pane.querySelectorAll(".leaflet-marker-icon")).toHaveLength(0);
    await nextStep();
    expect(within(pane).getByText("500")).toBeInTheDocument();
    while (steps.length > 0) await nextStep();
    await waitFor(() => expect(within(pane).getByText("3000")).toBeInTheDocument(), { timeout: 10000 });
  });

  it("shows a unique ID in the popup as text, never as markup", async () => {
    const marked = { uniqueId: "<img src=x onerror=alert(1)>", latestData: { lat: -6.3, lon: 106.9 } };
    fakeNativeSide({ ...answers, get_list_device: () => [marked], get_single_device: () => [marked] });
    const { container } = renderScreen(<DashboardPage />);
    await waitFor(() => expect(container.querySelector("img.leaflet-marker-icon")).not.toBeNull());
    fireEvent.click(container.querySelector("img.leaflet-marker-icon")!);
    const popup = await waitFor(() => container.querySelector(".leaflet-popup-content")!);
    expect(popup).toHaveTextContent(marked.uniqueId);
    expect(popup.querySelector("img")).toBeNull();
  });

  it("places no marker for a device off the map, and choosing it shows its data and leaves the map", async () => {
    const offMap = { uniqueId: "860000000000009", latestData: { lat: 1e308, lon: 106.8 }, middlewares: [] };
    const fleet = [offMap, apart];
    fakeNativeSide({ ...answers, get_list_device: () => fleet, get_single_device: () => [offMap] });
    const { container } = renderScreen(<DashboardPage />);
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    await waitFor(() => expect(container.querySelectorAll("img.leaflet-marker-icon")).toHaveLength(1));
    const before = flights.length;
    await chooseInSelect(offMap.uniqueId);
    const card = await screen.findByRole("region", { name: "Latest Data" });
    expect(within(card).getByText("1e+308")).toBeInTheDocument();
    await afterGivenReplies();
    expect(flights).toHaveLength(before);
    expect(container.querySelectorAll("img.leaflet-marker-icon")).toHaveLength(1);
  });

  it("shows the chosen device's latest data and takes the map to it", async () => {
    const native = fakeNativeSide(answers);
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    await chooseInSelect(near.uniqueId);

    const card = await screen.findByRole("region", { name: "Latest Data" });
    expect(native.callsOf("get_single_device")).toEqual([{ id: near.uniqueId }]);
    expect(within(card).getByText(near.uniqueId)).toBeInTheDocument();
    expect(receiveTimeBadge(card)).toBe(moment("2026-03-04T05:06:00Z").format("MMMM D, YYYY h:mm A"));
    expect(within(card).getByText("geo, fuel")).toBeInTheDocument();
    const table = within(card).getByRole("table", { name: "Properties" });
    expect(within(table).getAllByRole("columnheader").map((cell) => cell.textContent)).toEqual(["lat", "lon", "speed"]);
    expect(within(table).getAllByRole("cell").map((cell) => cell.textContent)).toEqual(["-6.2", "106.8", "12"]);
    await waitFor(() => expect(flights.at(-1)).toEqual([-6.2, 106.8]));
  });

  it("keeps the map where it is for a device that never reported, shows no properties and no receive time", async () => {
    fakeNativeSide(answers);
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    const before = flights.length;
    await chooseInSelect(silent.uniqueId);
    const card = await screen.findByRole("region", { name: "Latest Data" });
    expect(within(card).queryAllByRole("columnheader")).toHaveLength(0);
    expect(receiveTimeBadge(card)).toBe("-");
    expect(flights).toHaveLength(before);
  });

  it("selects a device by its marker as the select does", async () => {
    const native = fakeNativeSide(answers);
    const { container } = renderScreen(<DashboardPage />);
    await waitFor(() => expect(container.querySelector("img.leaflet-marker-icon")).not.toBeNull());
    fireEvent.click(container.querySelector("img.leaflet-marker-icon")!);
    const card = await screen.findByRole("region", { name: "Latest Data" });
    expect(within(card).getByText(apart.uniqueId)).toBeInTheDocument();
    expect(native.callsOf("get_single_device")).toEqual([{ id: apart.uniqueId }]);
    // The select now names the device too, and the popup shows its unique ID.
    expect(container.querySelector('[class*="singleValue"]')).toHaveTextContent(apart.uniqueId);
    expect(container.querySelector(".leaflet-popup-content")).toHaveTextContent(apart.uniqueId);
  });

  it("shows the device chosen last when an earlier choice answers after it", async () => {
    let answerNear: () => void = () => {};
    fakeNativeSide({
      ...answers,
      get_single_device: (args) =>
        args.id === near.uniqueId ? new Promise((resolve) => (answerNear = () => resolve(single(args)))) : single(args),
    });
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    await chooseInSelect(near.uniqueId);
    await chooseInSelect(apart.uniqueId);
    const card = await screen.findByRole("region", { name: "Latest Data" });
    await waitFor(() => expect(within(card).getByText(apart.uniqueId)).toBeInTheDocument());
    answerNear();
    await afterGivenReplies();
    expect(within(screen.getByRole("region", { name: "Latest Data" })).getByText(apart.uniqueId)).toBeInTheDocument();
    expect(flights.at(-1)).toEqual([apart.latestData.lat, apart.latestData.lon]);
  });

  it("clears the selection when the chosen device cannot be loaded", async () => {
    let refuse = false;
    fakeNativeSide({ ...answers, get_single_device: (args) => (refuse ? Promise.reject("Request failed with status code: 404") : single(args)) });
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    await chooseInSelect(near.uniqueId);
    await screen.findByRole("region", { name: "Latest Data" });
    refuse = true;
    await chooseInSelect(apart.uniqueId);
    await waitFor(() => expect(screen.queryByRole("region", { name: "Latest Data" })).toBeNull());
    expect(console.error).toHaveBeenCalled();
  });

  it("loads the history as soon as a device is chosen; 'History' opens it", async () => {
    const native = fakeNativeSide(answers);
    renderScreen(<DashboardPage />);
    await waitFor(() => expect(flights).toContainEqual([-6.25, 106.85]));
    await chooseInSelect(near.uniqueId);
    await waitFor(() => expect(native.callsOf("get_single_latest_data")).toEqual([{ uniqueId: near.uniqueId, page: 1 }]));
    expect(screen.queryByText("History Device")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "History" }));
    expect(await screen.findByText("History Device")).toBeInTheDocument();

    // Closing keeps the modal's data; choosing another device loads that one's first page.
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await waitFor(() => expect(screen.queryByText("History Device")).toBeNull());
    await chooseInSelect(apart.uniqueId);
    await waitFor(() => expect(native.callsOf("get_single_latest_data").at(-1)).toEqual({ uniqueId: apart.uniqueId, page: 1 }));
  });

  it("loads afresh each time the router comes back to it", async () => {
    setUser({ name: "Driver", email: "driver@example.com", phone: "", administrator: false, readonly: false });
    setExpiredTime("2099-01-01T00:00:00Z");
    setIsAdmin(false);
    setIsAuthenticated(true);
    const native = fakeNativeSide({ ...quietStartup, ...answers });
    const router = createMemoryRouter(appRoutes, { initialEntries: ["/dashboard"] });
    render(<RouterProvider router={router} />);
    await waitFor(() => expect(native.callsOf("get_location")).toHaveLength(1));
    await act(() => router.navigate("/dashboard/elsewhere"));
    expect(screen.queryByText("This map is not Real-Time")).toBeNull();
    await act(() => router.navigate("/dashboard"));
    await waitFor(() => expect(native.callsOf("get_location")).toHaveLength(2));
    expect(native.callsOf("get_list_device")).toHaveLength(2);
  });
});
