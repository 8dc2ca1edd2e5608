import { describe, expect, it } from "vitest";
import { meetingItem, newMeeting, newTask, taskFromMail } from "../../src/model/items";
import type { MailAccount, MailMessage } from "../../src/model/records";
import { reminderArgs } from "../../src/model/reminderPayload";
import { defaultSettings } from "../../src/model/settings";
import { capitalizeFirst } from "../../src/model/text";
import { rule, task } from "./fixtures";

describe("new items", () => {
  it("makes a task and a meeting for a day", () => {
    const day = new Date(2024, 4, 10, 23, 30);
    const item = newTask(day);
    expect(item).toMatchObject({ kind: "task", category: "Empresa", dueAt: "2024-05-10", status: "pending", repeatEvery: 0 });
    expect(item.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(item.createdAt).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
    expect(newMeeting(day)).toMatchObject({ kind: "meeting", category: "Personal", dueAt: "2024-05-10T09:00", link: "" });
    expect(newTask(day).id).not.toBe(item.id);
  });

  const message: MailMessage = {
    id: "m1", accountId: "acc", folder: "Bandeja de entrada", messageId: "<x@y>", fromName: "Ana Ruiz",
    fromEmail: "ana@y.es", subject: "Presupuesto", date: "2024-05-09T08:15", preview: "Hola", hasInvite: false, hasRaw: true,
  };
  const account = { id: "acc", email: "yo@y.es", category: "Estudios" } as MailAccount;

  it.each<[string, MailMessage, MailAccount | undefined, object]>([
    ["with a sender name and an account", message, account, { category: "Estudios", sourceEmail: { mailId: "m1", messageId: "<x@y>", accountEmail: "yo@y.es", from: "Ana Ruiz <ana@y.es>", subject: "Presupuesto", date: "2024-05-09T08:15" } }],
    ["without a name or an account", { ...message, fromName: "" }, undefined, { category: "Empresa", sourceEmail: { accountEmail: "", from: "ana@y.es" } }],
    ["with an account without category", message, { ...account, category: "" }, { category: "Empresa" }],
  ])("makes a task from a mail %s", (_name, mail, acc, expected) => {
    expect(taskFromMail(mail, acc)).toMatchObject({ title: "Presupuesto", notes: "Hola", kind: "task", ...expected });
  });

  it.each([
    ["a full meeting", { id: "a|1", subject: "Comité", start: "2024-05-10T10:00", location: "Sala 2", link: "https://m", category: "Personal", account: "" }, { id: "outlook:a|1", title: "Comité", notes: "Sala 2", category: "Personal", link: "https://m" }],
    ["an empty subject and no category", { id: "b", subject: "", start: "2024-05-10T10:00", location: "", link: "", category: "", account: "" }, { title: "Reunión", category: "Empresa", notes: "", link: "" }],
  ])("shows %s from the back end", (_name, meeting, expected) => {
    expect(meetingItem(meeting)).toMatchObject({ kind: "meeting", source: "outlook", createdAt: "", dueAt: "2024-05-10T10:00", status: "pending", ...expected });
  });
});

describe("reminderArgs", () => {
  it("leaves out members without a value and sends numbers as numbers", () => {
    const stored = task("2024-05-01", {
      id: "t1",
      title: "Entrega",
      startAt: undefined,
      progress: "40" as unknown as number,
      repeatEvery: "30" as unknown as number,
      link: null as unknown as string,
      recurrence: rule({ freq: "weekly", interval: "2" as unknown as number, weekdays: [1, -1, 3] }),
    });
    const args = reminderArgs([stored], { ...defaultSettings(), meetingAlertMinutes: "10" as unknown as number }, ["outlook:a:2024-05-01"]);
    expect(JSON.stringify(args.tasks)).toBe(
      '[{"id":"t1","kind":"task","title":"Entrega","notes":"","dueAt":"2024-05-01","progress":40,' +
        '"recurrence":{"freq":"weekly","interval":2,"weekdays":[1,3],"end":"never"},"repeatEvery":30,' +
        '"status":"pending","completedDates":[]}]',
    );
    expect(JSON.stringify(args.settings)).toBe(
      '{"workDays":[1,2,3,4,5],"workStart":"08:00","workEnd":"17:00","darkMode":false,"notifyInWorkHoursOnly":true,' +
        '"outlookEnabled":false,"meetingAlertMinutes":10,"notificationSound":"Default","alarmSound":"Alarm01",' +
        '"categories":[{"id":"Empresa","name":"Empresa","color":"#4f72e8","icon":"briefcase"},' +
        '{"id":"Estudios","name":"Estudios","color":"#8b5cf6","icon":"graduation"},' +
        '{"id":"Personal","name":"Personal","color":"#0ea5a3","icon":"calendar"}]}',
    );
    expect(args.meetingsDone).toEqual(["outlook:a:2024-05-01"]);
  });

  it("keeps a repeat interval whole and leaves out what is no number", () => {
    const args = reminderArgs([task("2024-05-01", { repeatEvery: 7.5, progress: Number.NaN, recurrence: null as never })], defaultSettings(), []);
    expect(args.tasks[0]).toEqual({ id: "2024-05-01", kind: "task", title: "", notes: "", dueAt: "2024-05-01", repeatEvery: 7, status: "pending", completedDates: [] });
  });

  it("skips items the back end cannot place and fills the required texts", () => {
    const broken = [task("", { id: "no-day" }), { ...task("2024-05-01", { id: "x" }), title: undefined, status: undefined } as never];
    expect(reminderArgs(broken, defaultSettings(), []).tasks).toEqual([
      expect.objectContaining({ id: "x", title: "", status: "pending" }),
    ]);
  });
});

describe("capitalizeFirst", () => {
  it.each([["mayo de 2024", "Mayo de 2024"], ["ñandú", "Ñandú"], ["", ""]])("%j gives %j", (input, expected) => {
    expect(capitalizeFirst(input)).toBe(expected);
  });
});
