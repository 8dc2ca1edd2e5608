import { AlarmClock, Clock, MapPin } from "lucide-react";
import { useState } from "react";
import type { MeetingDto } from "../model/records";
import { invokeForEffect } from "../shell/host";
import { openUrl } from "../shell/opener";
import { useEvent } from "../shell/useEvent";
import { alarmButtons, alarmCommands, alarmTitle, startFact, type AlarmButton } from "./alarmRules";
import "../styles/buttons.css";
import "./alarm.css";

const LABELS: Record<AlarmButton, string> = {
  snooze: "Posponer 5 min",
  join: "Unirse",
  dismiss: "Entendido",
};

function isMeeting(value: unknown): value is MeetingDto {
  return typeof value === "object" && value !== null && typeof (value as MeetingDto).id === "string";
}

/** The meeting alarm: the last meeting the back end raised, with snooze, join and dismiss. */
export function AlarmWindow() {
  const [meeting, setMeeting] = useState<MeetingDto | undefined>(undefined);
  useEvent("alarm:show", (event) => {
    if (isMeeting(event.payload)) setMeeting(event.payload);
  });

  const press = (button: AlarmButton) => {
    // Fired without waiting: the back end hides the window or opens the link itself.
    for (const { cmd, args } of alarmCommands(button, meeting)) {
      if (cmd === "open_url") openUrl((args as { url: string }).url);
      else invokeForEffect(cmd, args as never);
    }
  };

  return (
    <div className="alarm">
      <div className="alarm-pulse">
        <AlarmClock size={22} />
      </div>
      <div className="alarm-body">
        <p className="alarm-eyebrow">Reunión próxima</p>
        <div className="alarm-title">{alarmTitle(meeting)}</div>
        {meeting && (
          <div className="alarm-meta">
            <span>
              <Clock size={13} />
              {startFact(meeting.start)}
            </span>
            {meeting.location ? (
              <span>
                <MapPin size={13} />
                {meeting.location}
              </span>
            ) : null}
          </div>
        )}
        <div className="alarm-actions">
          {alarmButtons(meeting).map((button) => (
            <button
              key={button}
              type="button"
              className={button === "dismiss" ? "primary" : undefined}
              onClick={() => press(button)}
            >
              {LABELS[button]}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
