import { describe, expect, it } from "vitest";
import { runningCloud } from "../pages/cloudService";
import { cloudStatus, openSignedInMain, PASSWORD, type Account } from "../pages/support/cloudDevice";
import { click, fill } from "../pages/support/formDriver";
import { pageSuite } from "../pages/support/pageSuite";

// A second computer of an account for the end-to-end test of the real app (tests/e2e): the main
// window in Chromium, signed in to the local cloud service that the app uses, turns off "Solo
// alertar en horario laboral" in its settings and makes a task due yesterday in its editor, as a
// person does, then waits until the service holds both. The script gives the service's origin, the
// account and the task's title in QUORVEL_DEVICE_CLOUD, QUORVEL_DEVICE_EMAIL and QUORVEL_DEVICE_TITLE.

const need = (name: string): string => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};

const suite = pageSuite();
const POLL = { timeout: 120_000, interval: 100 };

function yesterday(): string {
  const date = new Date();
  date.setDate(date.getDate() - 1);
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

describe("the second computer", () => {
  it("changes a shared setting and makes a task due yesterday", async () => {
    const cloud = runningCloud(need("QUORVEL_DEVICE_CLOUD"));
    const email = need("QUORVEL_DEVICE_EMAIL");
    const title = need("QUORVEL_DEVICE_TITLE");
    const { user } = (await cloud.call("POST", "/api/auth/login", { email, password: PASSWORD })) as Account;
    const main = await openSignedInMain(suite, cloud, { email, user }, "second-computer");
    await expect.poll(() => cloudStatus(main), POLL).toBe("synced");

    await click(main, ".icon-button", "Configuración");
    await main.waitFor(() => document.querySelector(".settings-sheet") !== null);
    await main.evaluate(() => {
      const row = [...document.querySelectorAll<HTMLLabelElement>(".settings-sheet .toggle-row")].find((label) => label.textContent?.trim() === "Solo alertar en horario laboral");
      const box = row?.querySelector<HTMLInputElement>("input[type=checkbox]");
      if (!box?.checked) throw new Error("the work-hours switch is not on");
      box.click();
    });
    await click(main, ".settings-sheet .sheet-head .icon-button", "Cerrar");

    await click(main, ".toolbar-right .primary");
    await main.waitFor(() => document.querySelector(".task-editor") !== null);
    await fill(main, "Título", title);
    await fill(main, "Fecha", yesterday());
    await click(main, '.task-editor button[type="submit"]');
    await main.waitFor(() => document.querySelector(".shell")?.getAttribute("data-sheets") === "");
    await main.screenshot(suite.artefact("e2e-second-computer.png"));

    const records = async () =>
      ((await cloud.call("GET", `/test/records?email=${encodeURIComponent(email)}`)) as { items: { kind: string; data: Record<string, unknown> | null }[] }).items;
    await expect
      .poll(async () => {
        const items = await records();
        const task = items.find((item) => item.kind === "task" && item.data?.title === title);
        const settings = items.find((item) => item.kind === "settings");
        return [task?.data?.dueAt, settings?.data?.notifyInWorkHoursOnly];
      }, POLL)
      .toEqual([yesterday(), false]);
  });
});
