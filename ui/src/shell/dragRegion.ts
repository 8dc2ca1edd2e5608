import { startDragging } from "./host";
import { logFailure } from "./failures";

/** The attribute that makes an element move its window when pressed. */
export const DRAG_REGION_ATTRIBUTE = "data-drag-region";

const INTERACTIVE_TAGS = new Set(["BUTTON", "A", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"]);
const INTERACTIVE_ROLES = new Set(["button", "link", "menuitem", "tab", "checkbox", "radio", "switch", "option"]);

/** Whether a press on this element (itself, not a child) should move the window. */
export function isDragHandle(element: Element): boolean {
  const value = element.getAttribute(DRAG_REGION_ATTRIBUTE);
  if (value === null || (value !== "" && value !== "true")) return false;
  if (INTERACTIVE_TAGS.has(element.tagName.toUpperCase())) return false;
  if (element instanceof HTMLElement && element.isContentEditable) return false;
  if (element.hasAttribute("tabindex") && element.getAttribute("tabindex")?.trim() !== "-1") return false;
  const role = element.getAttribute("role");
  return !(role && INTERACTIVE_ROLES.has(role.trim().toLowerCase()));
}

/** Lets a primary-button press on a drag region move the window. */
export function installDragRegions(target: Document = document): void {
  target.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!isDragHandle(event.target)) return;
    event.preventDefault();
    startDragging().catch(logFailure("start_dragging"));
  });
}
