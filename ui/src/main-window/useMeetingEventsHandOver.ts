import { useEffect } from "react";
import { invokeForEffect } from "../shell/host";
import { useLiveData } from "../shell/useLiveData";

/** While signed in: the meeting events to the back end, when the session starts and after every change. */
export function useMeetingEventsHandOver(signedIn: boolean): void {
  const events = useLiveData((state) => state.meetingEvents);
  useEffect(() => {
    if (signedIn) invokeForEffect("cloud_set_events", { events: [...events] });
  }, [signedIn, events]);
}
