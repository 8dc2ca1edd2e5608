import type { PageHandle, Viewport } from "./support/engines";
import type { PageSuite } from "./support/pageSuite";

// The small windows (widget, quick-add, alarm) in the page suite. Chromium takes any viewport. The
// browser that carries WebKitGTK keeps its window wider and taller than these windows, so there
// the page is opened roomy and its root element is given the window's size: the views size
// themselves by the root element (the alarm's narrow rule is a container query on the body), so
// they lay out as in a window of that size.

const ROOMY: Viewport = { width: 880, height: 640 };

export async function openSmallWindow(
  suite: PageSuite,
  label: string,
  size: Viewport,
  replies: Record<string, unknown> = {},
): Promise<PageHandle> {
  const fits = suite.engine.name === "chromium";
  const page = await suite.openWindow(label, { viewport: fits ? size : ROOMY, replies });
  if (!fits) {
    await page.evaluate(([width, height]) => {
      const root = document.documentElement.style;
      root.width = `${width}px`;
      root.height = `${height}px`;
      root.overflow = "hidden";
    }, [size.width, size.height] as const);
  }
  return page;
}
