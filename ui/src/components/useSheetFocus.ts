import { useEffect, useRef, useState } from "react";

// The focus of a modal sheet, as a person expects of one: the sheet takes the focus as it opens (a
// control of its own that has it already, else its first field, else its first control), Tab and
// Shift+Tab go round its own controls only, and as it closes the focus goes back to what opened it.

const FOCUSABLE =
  "a[href], button:not([disabled]), input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex='-1'])";
const FIELD = "input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled])";

function shown(element: HTMLElement): boolean {
  return element.getClientRects().length > 0;
}

function focusables(sheet: HTMLElement, selector = FOCUSABLE): HTMLElement[] {
  return [...sheet.querySelectorAll<HTMLElement>(selector)].filter(shown);
}

/** Gives a sheet (the element the ref is put on) the focus of a modal one while it is mounted. */
export function useSheetFocus<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  // Taken as the sheet is first drawn, before a field of its own takes the focus.
  const [opener] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  useEffect(() => {
    const sheet = ref.current;
    if (!sheet) return;
    if (!sheet.contains(document.activeElement)) (focusables(sheet, FIELD)[0] ?? focusables(sheet)[0])?.focus();
    const onTop = () => {
      // Only the sheet on top keeps the focus: a sheet opened over another one has it.
      const sheets = document.querySelectorAll(".sheet-backdrop");
      return sheets[sheets.length - 1] === sheet;
    };
    let backwards = false;
    const keepInside = (event: KeyboardEvent) => {
      if (event.key !== "Tab" || !onTop()) return;
      backwards = event.shiftKey;
      const controls = focusables(sheet);
      if (controls.length === 0) return;
      const first = controls[0]!;
      const last = controls[controls.length - 1]!;
      const at = document.activeElement;
      if (event.shiftKey && (at === first || !sheet.contains(at))) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (at === last || !sheet.contains(at))) {
        event.preventDefault();
        first.focus();
      }
    };
    // The engine's own order may hold stops the list above does not (a scrolling box): a focus that
    // still leaves the sheet comes back in at the end it left from.
    const bringBack = (event: FocusEvent) => {
      if (!onTop() || !(event.target instanceof Node) || sheet.contains(event.target)) return;
      const controls = focusables(sheet);
      (backwards ? controls[controls.length - 1] : controls[0])?.focus();
    };
    document.addEventListener("keydown", keepInside, true);
    document.addEventListener("focusin", bringBack, true);
    return () => {
      document.removeEventListener("keydown", keepInside, true);
      document.removeEventListener("focusin", bringBack, true);
      if (opener?.isConnected) opener.focus();
    };
  }, [opener]);
  return ref;
}
