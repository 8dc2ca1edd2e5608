import { describe, expect, it } from "vitest";
import { dayText } from "../../src/model/days";
import type { PageHandle } from "./support/engines";
import { click, sent } from "./support/formDriver";
import { account, mailReplies, message } from "./support/mailData";
import { pageSuite } from "./support/pageSuite";
import { MAIN_REPLIES, openSignedIn } from "./support/signedIn";
import { openSmallWindow } from "./smallWindow";

// Text from outside (mail, invitations, other devices) carrying markup and script, in every view
// that shows it: it must be shown as the very text it is, no element may be made of it, none of its
// script may run, and no link in another form than the system may open reaches open_url.
const suite = pageSuite();

/** A text of outside for the field: an image, a script and an attribute break-out, each marked. */
const evil = (field: string) =>
  `${field} <img src=x data-hostile onerror="window.__hostile='${field}'"><script data-hostile>window.__hostile='${field}'</script>` +
  `"><svg data-hostile onload="window.__hostile='${field}'"></svg> &amp; <b>fin</b>`;
const JS_LINK = "javascript:window.__hostile='link'";
const BAD_LINKS = [
  JS_LINK,
  "JaVaScRiPt:window.__hostile='link'",
  "data:text/html,<script>window.__hostile='link'</script>",
  "file:///etc/passwd",
  "vbscript:msgbox(1)",
  "-https://meet.example/x",
  "--help",
  "/etc/passwd",
  " https://meet.example/x",
];

const today = dayText(new Date());
const base = { notes: "", category: "Empresa", recurrence: { freq: "none", interval: 1, weekdays: [], end: "never" }, repeatEvery: 0, status: "pending", completedDates: [], createdAt: "2026-01-01T00:00:00.000Z" };
const task = { ...base, id: "h1", kind: "task", title: evil("tarea"), dueAt: today, notes: evil("notas") };
const meeting = { ...base, id: "h2", kind: "meeting", title: evil("reunión"), dueAt: `${today}T10:30`, link: JS_LINK, notes: evil("sala") };
const backEndMeeting = { id: "m9", subject: evil("asunto"), start: `${today}T23:50`, location: evil("lugar"), link: JS_LINK, category: "", account: "" };

/** What the page made of the texts: the text of the elements matching the selector, and the marks. */
async function rendered(page: PageHandle, selector: string) {
  return page.evaluate(
    (sel) => ({
      text: [...document.querySelectorAll(sel)].map((element) => element.textContent ?? "").join("\n"),
      made: document.querySelectorAll("[data-hostile]").length,
      ran: (window as unknown as { __hostile?: string }).__hostile ?? null,
    }),
    selector,
  );
}

/** Every field's text is in the view as it is; nothing was made of it and nothing ran. */
async function expectShownAsText(page: PageHandle, selector: string, fields: string[]) {
  const found = await rendered(page, selector);
  for (const field of fields) expect(found.text).toContain(evil(field));
  expect({ made: found.made, ran: found.ran }).toEqual({ made: 0, ran: null });
}

/** Clicks every element of the selector that is there, through its own click handler. */
const clickAll = (page: PageHandle, selector: string) =>
  page.evaluate((sel) => {
    for (const element of document.querySelectorAll<HTMLElement>(sel)) element.click();
  }, selector);

async function openMain(): Promise<PageHandle> {
  const main = await openSignedIn(suite, { "quorvel.tasks": JSON.stringify([task, meeting]) }, { width: 1280, height: 900 });
  await main.evaluate((list) => window.__quorvelReceive?.("meetings:update", list), [backEndMeeting]);
  return main;
}

/** Opens the detail sheet of the day view's item with that title. */
async function openSheet(main: PageHandle, title: string) {
  await main.evaluate((text) => {
    [...document.querySelectorAll<HTMLElement>(".task-content")].find((card) => card.querySelector(".task-title")?.textContent === text)?.click();
  }, title);
  await main.waitFor(() => document.querySelector(".detail-sheet") !== null);
}

describe("the main window", () => {
  it.each(["Día", "Semana", "Mes"])("shows the items' and meetings' texts as text in the %s view", async (view) => {
    const main = await openMain();
    await click(main, ".view-switch button", view);
    await main.waitFor((wanted) => document.body.textContent?.includes(wanted) === true, evil("asunto"));
    await expectShownAsText(main, "body", ["tarea", "reunión", "asunto"]);
  });

  it("the detail sheet and the editor show the texts as text; a link in another form opens nothing", async () => {
    const main = await openMain();
    await click(main, ".view-switch button", "Día");
    for (const [title, fields] of [
      [meeting.title, ["reunión", "sala"]],
      [backEndMeeting.subject, ["asunto", "lugar"]],
    ] as const) {
      await openSheet(main, title);
      await expectShownAsText(main, ".detail-sheet", [...fields]);
      expect(await rendered(main, ".detail-sheet .detail-link")).toMatchObject({ text: JS_LINK });
      await clickAll(main, ".detail-sheet .detail-link");
      await click(main, ".detail-sheet .sheet-actions button", "Unirse");
      await clickAll(main, ".detail-sheet .sheet-head .icon-button");
      await main.waitFor(() => document.querySelector(".detail-sheet") === null);
    }
    expect(await sent(main, "open_url")).toEqual([]);

    await openSheet(main, task.title);
    await click(main, ".detail-sheet .sheet-actions button", "Editar");
    await main.waitFor(() => document.querySelector(".task-editor") !== null);
    const fields = await main.evaluate(() =>
      [...document.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>(".task-editor input[type=text], .task-editor input:not([type]), .task-editor textarea")].map((f) => f.value),
    );
    expect(fields).toEqual(expect.arrayContaining([task.title, task.notes]));
    expect(await rendered(main, "body")).toMatchObject({ made: 0, ran: null });
  });
});

describe("the small windows", () => {
  it("the detail window shows the texts as text and opens no link in another form", async () => {
    const detail = await suite.openWindow("detail", { viewport: { width: 480, height: 430 } });
    for (const link of BAD_LINKS) {
      await detail.evaluate((item) => window.__quorvelReceive?.("detail:show", item), { ...meeting, link });
      await detail.waitFor((wanted) => document.querySelector(".detail-link")?.textContent === wanted, link);
      await expectShownAsText(detail, ".detail-popup", ["reunión", "sala"]);
      await clickAll(detail, ".detail-link");
      await click(detail, ".detail-popup-actions button", "Unirse");
    }
    expect(await sent(detail, "open_url")).toEqual([]);
  });

  it("the widget lists the texts as text", async () => {
    await suite.resetStorage({ "quorvel.tasks": JSON.stringify([task, meeting]) });
    const widget = await openSmallWindow(suite, "widget", { width: 300, height: 520 }, { set_widget_collapsed: "", show_detail: null, show_main: null, show_quickadd: null });
    await widget.evaluate((list) => window.__quorvelReceive?.("meetings:update", list), [backEndMeeting]);
    await widget.waitFor(() => document.querySelectorAll(".widget-task").length === 3);
    await expectShownAsText(widget, ".widget-task", ["tarea", "reunión", "asunto"]);
  });

  it("the alarm shows the meeting's texts as text and joins no link in another form", async () => {
    const alarm = await openSmallWindow(suite, "alarm", { width: 380, height: 250 }, { snooze_alarm: null, dismiss_alarm: null, stop_alarm_preview: null, open_url: null });
    for (const link of BAD_LINKS) {
      await alarm.evaluate((m) => window.__quorvelReceive?.("alarm:show", m), { ...backEndMeeting, link });
      await alarm.waitFor((wanted) => document.querySelector(".alarm-title")?.textContent === wanted, backEndMeeting.subject);
      await expectShownAsText(alarm, ".alarm", ["asunto", "lugar"]);
      await click(alarm, ".alarm-actions button", "Unirse");
    }
    expect(await sent(alarm, "open_url")).toEqual([]);
    expect(await sent(alarm, "stop_alarm_preview")).toHaveLength(BAD_LINKS.length);
  });
});

describe("mail", () => {
  const hostileMessage = message("m1", { subject: evil("asunto"), fromName: evil("remitente"), fromEmail: evil("dirección"), preview: evil("vista") });

  it("the viewer lists and reads a message as text", async () => {
    const main = await openSignedIn(suite, {}, { width: 1000, height: 860 });
    const replies = mailReplies({
      mail_accounts: [account("a1", "ana@example.com")],
      mail_messages: [hostileMessage],
      mail_message: { ...hostileMessage, body: evil("cuerpo") },
    });
    await main.evaluate((table) => Object.assign(window.__bridgeReplies, table), { ...MAIN_REPLIES, ...replies });
    await click(main, ".top-actions .icon-button", "Correo");
    await main.waitFor(() => document.querySelectorAll(".mail-row").length === 1);
    await expectShownAsText(main, ".mail-row", ["asunto", "remitente"]);
    await click(main, ".mail-row");
    await main.waitFor(() => document.querySelector(".mail-read-body") !== null);
    await expectShownAsText(main, ".mail-read", ["asunto", "remitente", "cuerpo"]);
  });

  it("the accounts panel shows an account's address and error as text", async () => {
    const main = await openSignedIn(suite, {}, { width: 880, height: 900 });
    const hostileAccount = account("a1", evil("cuenta"), { lastError: evil("error"), lastSync: Date.now() - 60_000 });
    await main.evaluate((table) => Object.assign(window.__bridgeReplies, table), mailReplies({ mail_accounts: [hostileAccount] }));
    await click(main, ".top-actions .icon-button", "Configuración");
    await main.waitFor(() => document.querySelectorAll(".mail-settings > .mail-account").length === 1);
    await expectShownAsText(main, ".mail-settings > .mail-account", ["cuenta", "error"]);
  });
});
