import { useEffect, useRef } from "react";
import { invokeForEffect } from "../shell/host";
import type { CloudSession } from "./cloud/useCloudSession";

/**
 * Tells the back end the signed-in state once the stored session is known and at every change: the session
 * flag; on the first report that says signed in, `show_main`; on every report that says signed out,
 * `show_login` with the error of an expired session, else null.
 */
export function useSessionReports(session: CloudSession): void {
  const shownMain = useRef(false);
  const { known, signedIn, status, error } = session;
  useEffect(() => {
    if (!known) return;
    invokeForEffect("set_session_active", { active: signedIn });
    if (signedIn) {
      if (!shownMain.current) invokeForEffect("show_main", {});
      shownMain.current = true;
    } else {
      invokeForEffect("show_login", { message: status === "expired" ? error : null });
    }
    // Only a change of the signed-in state makes a new report, once the session is known.
  }, [known, signedIn]);
}
