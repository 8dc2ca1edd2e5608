import { describe, expect, it } from "vitest";
import { createLiveStore, type LiveData } from "../../src/model/liveData";
import type { CloudEvent, MailAccount, MailAccountConfig } from "../../src/model/records";
import { defaultSettings } from "../../src/model/settings";
import { dropAccountConfig, refreshFromBackEnd, syncedStoreOf, type MailFinds } from "../../src/main-window/cloud/syncedLiveData";

function data(fields: Partial<LiveData> = {}): LiveData {
  return { tasks: [], settings: defaultSettings(), outlookDone: [], meetingEvents: [], mailAccounts: [], meetingItems: [], ...fields };
}

function event(uid: string, subject: string): CloudEvent {
  return { uid, recurrenceId: "", subject, location: "", link: "", start: "2026-12-18T10:00", startUtc: "", recurrence: null, exdates: [], sequence: 0, cancelled: false, declined: false, accountEmail: "ana@example.com", category: "Empresa" } as unknown as CloudEvent;
}

const config = (email: string, host = "imap.example.com"): MailAccountConfig => ({ email, host, port: 993, username: email, category: "Empresa" });
const account = (email: string, host = "imap.example.com") =>
  ({ id: email, email, host, port: 993, username: email.trim(), category: "Empresa", enabled: true, lastSync: "", lastError: "", uidValidity: 0, lastUid: 0 }) as unknown as MailAccount;

/** A live store that counts its changes, seen as the synchronisation sees it. */
function counted(initial: LiveData) {
  const live = createLiveStore(initial);
  let changes = 0;
  live.subscribe(() => (changes += 1));
  return { live, synced: syncedStoreOf(live), changes: () => changes };
}

const answers = (exported: unknown, accounts: unknown): MailFinds => ({
  exportEvents: () => (exported instanceof Error ? Promise.reject(exported.message) : Promise.resolve(exported)),
  accounts: () => (accounts instanceof Error ? Promise.reject(accounts.message) : Promise.resolve(accounts)),
});

describe("the live data seen by the synchronisation", () => {
  it("reads the five synced members and hands back only the parts given, tasks read as stored ones", () => {
    const { live, synced } = counted(data({ outlookDone: ["m1:2026-12-16"], mailAccounts: [config("ana@example.com")] }));
    expect(synced.get()).toMatchObject({ meetingDone: ["m1:2026-12-16"], accountConfigs: [config("ana@example.com")] });
    const before = live.getState();
    synced.set({ tasks: [{ id: "t1", title: "Remota", dueAt: "2026-12-18", status: "pending" } as never], meetingDone: [] });
    const after = live.getState();
    expect(after.tasks[0]).toMatchObject({ id: "t1", kind: "task", repeatEvery: 0, completedDates: [] });
    expect(after.outlookDone).toEqual([]);
    expect([after.settings, after.mailAccounts, after.meetingEvents]).toEqual([before.settings, before.mailAccounts, before.meetingEvents]);
    expect(after.mailAccounts).toBe(before.mailAccounts);
  });
});

describe("the back end's mail finds", () => {
  it("merges the exported events and the accounts into the synced lists", async () => {
    const { live, synced } = counted(data({ meetingEvents: [event("local", "Propia"), event("a", "Vieja")], mailAccounts: [config("Ana@Example.com ")] }));
    await refreshFromBackEnd(synced, () => true, answers([event("a", "Nueva")], [account("ana@example.com", "imap.nuevo.com"), account("luis@example.com")]));
    expect(live.getState().meetingEvents.map((e) => e.subject)).toEqual(["Propia", "Nueva"]);
    expect(live.getState().mailAccounts.map((c) => [c.email, c.host])).toEqual([
      ["ana@example.com", "imap.nuevo.com"],
      ["luis@example.com", "imap.example.com"],
    ]);
  });

  it.each([
    ["the export fails", new Error("No se pudo abrir el archivo de correo (x)"), [account("luis@example.com")], true],
    ["the accounts fail", [event("b", "Otra")], new Error("boom"), true],
    ["an answer is not a list", [event("b", "Otra")], null, true],
    ["the session ended meanwhile", [event("b", "Otra")], [account("luis@example.com")], false],
  ])("changes nothing when %s", async (_case, exported, accounts, wanted) => {
    const { synced, changes } = counted(data({ meetingEvents: [event("a", "Vieja")] }));
    await refreshFromBackEnd(synced, () => wanted, answers(exported, accounts));
    expect(changes()).toBe(0);
  });

  it("makes no change when the back end reports what is already here in another order", async () => {
    const events = [event("a", "Uno"), event("b", "Dos")];
    const configs = [config("ana@example.com"), config("luis@example.com")];
    const { synced, changes } = counted(data({ meetingEvents: events, mailAccounts: configs }));
    await refreshFromBackEnd(synced, () => true, answers([...events].reverse(), [account("luis@example.com"), account("ana@example.com")]));
    expect(changes()).toBe(0);
  });

  it("drops the config of a removed account by its e-mail, whatever its case and blanks", () => {
    const { live, synced, changes } = counted(data({ mailAccounts: [config("ana@example.com"), config("luis@example.com")] }));
    dropAccountConfig(synced, "  LUIS@example.com ");
    expect(live.getState().mailAccounts.map((c) => c.email)).toEqual(["ana@example.com"]);
    dropAccountConfig(synced, "nadie@example.com");
    expect(changes()).toBe(1);
  });
});
