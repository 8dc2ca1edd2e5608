import { describe, expect, it } from "vitest";
import type { MeetingDto } from "../../src/model/records";
import { alarmButtons, alarmCommands, alarmTitle, startFact } from "../../src/alarm/alarmRules";

const MEETING: MeetingDto = {
  id: "abc",
  subject: "Revisión semanal",
  start: "2025-03-04T09:30",
  location: "Sala 2",
  link: "https://meet.example/abc",
  category: "Empresa",
  account: "",
};

describe("the alarm card", () => {
  it.each([
    [MEETING, "Revisión semanal"],
    [{ ...MEETING, subject: "" }, "Reunión"],
    [undefined, "Reunión"],
  ])("titles %j as %s", (meeting, title) => {
    expect(alarmTitle(meeting)).toBe(title);
  });

  it.each([
    ["2025-03-04T09:30", "09:30 · martes 4"],
    ["2025-03-09T18:05:00", "18:05 · domingo 9"],
    ["2025-02-30T10:00", "2025-02-30T10:00"],
    ["mañana", "mañana"],
  ])("writes the start %s as %s", (start, fact) => {
    expect(startFact(start)).toBe(fact);
  });
});

describe("the alarm's buttons", () => {
  it.each([
    [MEETING, ["snooze", "join", "dismiss"]],
    [{ ...MEETING, link: "" }, ["snooze", "dismiss"]],
    [undefined, ["snooze", "dismiss"]],
  ])("for %j: %j", (meeting, buttons) => {
    expect(alarmButtons(meeting)).toEqual(buttons);
  });

  it.each([
    ["snooze", MEETING, [{ cmd: "snooze_alarm", args: { id: "abc", minutes: 5 } }]],
    ["snooze", undefined, []],
    ["join", MEETING, [{ cmd: "stop_alarm_preview", args: {} }, { cmd: "open_url", args: { url: "https://meet.example/abc" } }]],
    ["dismiss", MEETING, [{ cmd: "dismiss_alarm", args: {} }]],
    ["dismiss", undefined, [{ cmd: "dismiss_alarm", args: {} }]],
  ] as const)("%s with %j sends %j", (button, meeting, commands) => {
    expect(alarmCommands(button, meeting)).toEqual(commands);
  });
});
