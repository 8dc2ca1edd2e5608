import { lazy, Suspense, useEffect, type ComponentType, type ReactNode } from "react";
import { ErrorBoundary } from "./ErrorBoundary";
import { deliverHeldEvents } from "./host";

// Each window's page loads only its own window's code: the view of its label is a module of its
// own, fetched when the page starts.

const named = <K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K) =>
  lazy(() => load().then((module) => ({ default: module[name] })));

const MainWindow = named(() => import("../main-window/MainWindow"), "MainWindow");

// The view of each window label; any other label shows the main view.
const VIEWS: Record<string, ComponentType> = {
  widget: named(() => import("../widget/WidgetWindow"), "WidgetWindow"),
  quickadd: named(() => import("../quickadd/QuickAddWindow"), "QuickAddWindow"),
  alarm: named(() => import("../alarm/AlarmWindow"), "AlarmWindow"),
  detail: named(() => import("../detail/DetailWindow"), "DetailWindow"),
  login: named(() => import("../login/LoginWindow"), "LoginWindow"),
};

export function viewFor(label: string): ComponentType {
  return Object.hasOwn(VIEWS, label) ? (VIEWS[label] as ComponentType) : MainWindow;
}

/**
 * Around the loaded view: its effects, which make its first subscriptions, have run before this
 * one's, which hands it the events that came while the page was loading.
 */
function Listening({ children }: { children: ReactNode }) {
  useEffect(deliverHeldEvents, []);
  return children;
}

/** Renders the view of the window's label, chosen once for the life of the page. */
export function WindowRouter({ label }: { label: string }) {
  const View = viewFor(label);
  return (
    <ErrorBoundary>
      <Suspense fallback={null}>
        <Listening>
          <View />
        </Listening>
      </Suspense>
    </ErrorBoundary>
  );
}
