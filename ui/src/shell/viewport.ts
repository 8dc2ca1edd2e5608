/**
 * Keeps `--viewport-width` and `--viewport-height` on the document element at the viewport's size
 * in CSS pixels. The main window's zoomed shell sizes itself from them: engines disagree on whether
 * `vw` and `vh` follow the `zoom` property (WebKitGTK does not scale them, Chromium does), while a
 * pixel length is zoomed alike everywhere.
 */
export function trackViewportSize(target: Window = window): () => void {
  const root = target.document.documentElement;
  const update = () => {
    root.style.setProperty("--viewport-width", `${target.innerWidth}px`);
    root.style.setProperty("--viewport-height", `${target.innerHeight}px`);
  };
  update();
  target.addEventListener("resize", update);
  return () => target.removeEventListener("resize", update);
}
