import { createRoot } from "react-dom/client";
import { RouterProvider } from "react-router";
import "leaflet/dist/leaflet.css";
import "./index.css";
import { createAppRouter } from "@/app/routes";

const root = document.getElementById("root");
if (root) createRoot(root).render(<RouterProvider router={createAppRouter()} />);
