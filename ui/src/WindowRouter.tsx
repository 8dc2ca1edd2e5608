import { useEffect, type ComponentType } from "react";
import { AlarmWindow } from "./alarm/AlarmWindow";
import { DetailWindow } from "./detail/DetailWindow";
import { LoginWindow } from "./login/LoginWindow";
import { MainWindow } from "./main-window/MainWindow";
import { QuickAddWindow } from "./quickadd/QuickAddWindow";
import { WidgetWindow } from "./widget/WidgetWindow";
import { ErrorBoundary } from "./shell/ErrorBoundary";
import { startListening } from "./shell/host";

// The view of each window label; any other label shows the main view.
const VIEWS: Record<string, ComponentType> = {
  widget: WidgetWindow,
  quickadd: QuickAddWindow,
  alarm: AlarmWindow,
  detail: DetailWindow,
  login: LoginWindow,
};

export function viewFor(label: string): ComponentType {
  return Object.hasOwn(VIEWS, label) ? (VIEWS[label] as ComponentType) : MainWindow;
}

/**
 * Drawn after the view, also in place of one that failed: its effect runs once the view's have, so
 * every subscription of the view is made when the events that came before are handed out.
 */
function Listening() {
  useEffect(startListening, []);
  return null;
}

/** Renders the view of the window's label, chosen once for the life of the page. */
export function WindowRouter({ label }: { label: string }) {
  const View = viewFor(label);
  return (
    <>
      <ErrorBoundary>
        <View />
      </ErrorBoundary>
      <Listening />
    </>
  );
}
