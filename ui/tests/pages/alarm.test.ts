import { describe, expect, it } from "vitest";
import type { PageHandle } from "./support/engines";
import { pageSuite } from "./support/pageSuite";
import { openSmallWindow } from "./smallWindow";

// The meeting alarm window in the page, with the test bridge as its host: what it shows of the
// meeting the back end raised, and the commands of its buttons.

const suite = pageSuite();

const MEETING = {
  id: "abc",
  subject: "Revisión semanal del proyecto",
  start: "2025-03-04T09:30",
  location: "Sala 2",
  link: "https://meet.example/abc",
  category: "Empresa",
  account: "",
};

const REPLIES = { snooze_alarm: null, dismiss_alarm: null, stop_alarm_preview: null, open_url: null };

async function openAlarm(viewport = { width: 380, height: 250 }, darkMode = false) {
  await suite.resetStorage({ "quorvel.settings": JSON.stringify({ darkMode }) });
  const page = await openSmallWindow(suite, "alarm", viewport, REPLIES);
  await page.waitFor(() => document.querySelector(".alarm") !== null);
  return page;
}

const raise = (page: PageHandle, meeting: unknown) =>
  page.evaluate((m) => window.__quorvelReceive?.("alarm:show", m), meeting);

const card = (page: PageHandle) =>
  page.evaluate(() => ({
    eyebrow: document.querySelector(".alarm-eyebrow")!.textContent,
    title: document.querySelector(".alarm-title")!.textContent,
    facts: [...document.querySelectorAll(".alarm-meta > span")].map((e) => e.textContent),
    buttons: [...document.querySelectorAll(".alarm-actions button")].map((e) => e.textContent),
  }));

const pressButton = async (page: PageHandle, label: string) => {
  await page.evaluate(() => window.__bridgeLog.splice(0));
  await page.evaluate(
    (text) => ([...document.querySelectorAll(".alarm-actions button")].find((b) => b.textContent === text) as HTMLElement).click(),
    label,
  );
  return page.evaluate(() => window.__bridgeLog);
};

describe("the alarm window", () => {
  it("before any alarm: 'Reunión', no facts, and snooze sends nothing", async () => {
    const page = await openAlarm();
    expect(await card(page)).toEqual({
      eyebrow: "Reunión próxima",
      title: "Reunión",
      facts: [],
      buttons: ["Posponer 5 min", "Entendido"],
    });
    expect(await pressButton(page, "Posponer 5 min")).toEqual([]);
    expect(await pressButton(page, "Entendido")).toEqual([{ cmd: "dismiss_alarm", args: {} }]);
  });

  it("shows the meeting: subject, start and place, and its three buttons' commands", async () => {
    const page = await openAlarm();
    await raise(page, MEETING);
    await page.waitFor(() => document.querySelector(".alarm-title")?.textContent !== "Reunión");
    expect(await card(page)).toEqual({
      eyebrow: "Reunión próxima",
      title: "Revisión semanal del proyecto",
      facts: ["09:30 · martes 4", "Sala 2"],
      buttons: ["Posponer 5 min", "Unirse", "Entendido"],
    });
    // The facts are shown with each word's first letter raised.
    expect(await page.evaluate(() => getComputedStyle(document.querySelector(".alarm-meta > span")!).textTransform)).toBe("capitalize");
    await page.screenshot(suite.artefact("alarm-light.png"));
    expect(await pressButton(page, "Unirse")).toEqual([
      { cmd: "stop_alarm_preview", args: {} },
      { cmd: "open_url", args: { url: "https://meet.example/abc" } },
    ]);
    expect(await pressButton(page, "Posponer 5 min")).toEqual([{ cmd: "snooze_alarm", args: { id: "abc", minutes: 5 } }]);
    expect(await pressButton(page, "Entendido")).toEqual([{ cmd: "dismiss_alarm", args: {} }]);
  });

  it("without a link or place shows only the time and two buttons", async () => {
    const page = await openAlarm(undefined, true);
    await raise(page, { ...MEETING, subject: "", link: "", location: "" });
    await page.waitFor(() => document.querySelectorAll(".alarm-meta > span").length === 1);
    expect(await card(page)).toMatchObject({ title: "Reunión", facts: ["09:30 · martes 4"], buttons: ["Posponer 5 min", "Entendido"] });
    await page.screenshot(suite.artefact("alarm-dark.png"));
  });

  it("a second alarm replaces the first, and a snooze then applies to it", async () => {
    const page = await openAlarm();
    await raise(page, MEETING);
    await raise(page, { ...MEETING, id: "def", subject: "Segunda", start: "2025-03-09T18:05" });
    await page.waitFor(() => document.querySelector(".alarm-title")?.textContent === "Segunda");
    expect((await card(page)).facts).toEqual(["18:05 · domingo 9", "Sala 2"]);
    expect(await pressButton(page, "Posponer 5 min")).toEqual([{ cmd: "snooze_alarm", args: { id: "def", minutes: 5 } }]);
  });

  it.each([
    [380, "52px", "17px", "16px"],
    [340, "40px", "15px", "12px"],
  ])("at %d px wide: pulse %s, title %s, padding %s", async (width, pulse, title, padding) => {
    const page = await openAlarm({ width, height: 250 });
    const sizes = await page.evaluate(() => ({
      pulse: getComputedStyle(document.querySelector(".alarm-pulse")!).width,
      title: getComputedStyle(document.querySelector(".alarm-title")!).fontSize,
      padding: getComputedStyle(document.querySelector(".alarm")!).paddingTop,
      height: document.querySelector(".alarm")!.getBoundingClientRect().height,
      animation: getComputedStyle(document.querySelector(".alarm-pulse")!).animationName,
    }));
    expect(sizes).toEqual({ pulse, title, padding, height: 250, animation: "alarmPulse" });
  });
});
