import { createRoot } from "react-dom/client";
import { installDragRegions } from "./shell/dragRegion";
import { windowLabel } from "./shell/host";
import { applyStoredTheme } from "./shell/theme";
import { trackViewportSize } from "./shell/viewport";
import { WindowRouter } from "./WindowRouter";
import "./styles/base.css";

const label = windowLabel();
if (label !== "main") document.body.dataset.window = label;
applyStoredTheme();
installDragRegions();
trackViewportSize();

const root = document.getElementById("root");
if (root) createRoot(root).render(<WindowRouter label={label} />);
