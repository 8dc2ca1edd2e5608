import { useEffect } from "react";
import { ensureNotificationPermission } from "../shell/notifications";
import { useEvent } from "../shell/useEvent";

/** The main window's shell, drawn at the window's zoom; its content comes with its own views. */
export function MainWindow() {
  useEffect(() => {
    void ensureNotificationPermission();
  }, []);
  // A sign-in in the login window changes whose data the stores hold: start again from them.
  useEvent("auth:signed-in", () => window.location.reload());
  return <div className="shell" />;
}
