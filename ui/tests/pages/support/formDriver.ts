import type { EngineName, PageHandle } from "./engines";

// Uses a page's forms as a person would, from inside the page: buttons found by their text or
// title, fields found by their caption (the first span of their `label` block), values set with
// the input and change events that a typed or picked value sends.

/** Clicks the first element under `scope` matching the selector whose text or title is `text`. */
export async function click(page: PageHandle, selector: string, text?: string): Promise<void> {
  const found = await page.evaluate(
    ([sel, txt]) => {
      const element = [...document.querySelectorAll<HTMLElement>(sel)].find(
        (e) => txt === null || e.textContent?.trim() === txt || e.title === txt,
      );
      element?.click();
      return element !== undefined;
    },
    [selector, text ?? null] as [string, string | null],
  );
  if (!found) throw new Error(`nothing to click: ${selector} ${text ?? ""}`);
}

/** Sets the value of the field with that caption (the n-th such field, from 0). */
export async function fill(page: PageHandle, caption: string, value: string, nth = 0): Promise<void> {
  const found = await page.evaluate(
    ([cap, val, index]) => {
      const labels = [...document.querySelectorAll("label")].filter(
        (l) => l.querySelector(":scope > span")?.textContent?.trim() === cap,
      );
      const field = labels[index]?.querySelector<HTMLInputElement | HTMLSelectElement | HTMLTextAreaElement>(
        "input, select, textarea",
      );
      if (!field) return false;
      Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field) as object, "value")?.set?.call(field, val);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
      return true;
    },
    [caption, value, nth] as [string, string, number],
  );
  if (!found) throw new Error(`no field captioned ${caption}`);
}

/** Sets the value of the first element matching the selector, such as a slider. */
export async function setValue(page: PageHandle, selector: string, value: string): Promise<void> {
  const found = await page.evaluate(
    ([sel, val]) => {
      const field = document.querySelector<HTMLInputElement>(sel);
      if (!field) return false;
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(field, val);
      field.dispatchEvent(new Event("input", { bubbles: true }));
      field.dispatchEvent(new Event("change", { bubbles: true }));
      return true;
    },
    [selector, value] as [string, string],
  );
  if (!found) throw new Error(`no field ${selector}`);
}

/** The value the field with that caption shows. */
export function valueOf(page: PageHandle, caption: string): Promise<string | null> {
  return page.evaluate((cap) => {
    const label = [...document.querySelectorAll("label")].find(
      (l) => l.querySelector(":scope > span")?.textContent?.trim() === cap,
    );
    return label?.querySelector<HTMLInputElement | HTMLSelectElement>("input, select, textarea")?.value ?? null;
  }, caption);
}

/** The trimmed texts of the elements matching the selector. */
export function texts(page: PageHandle, selector: string): Promise<string[]> {
  return page.evaluate((sel) => [...document.querySelectorAll(sel)].map((e) => (e.textContent ?? "").trim()), selector);
}

/** The arguments of every command of that name the page sent, oldest first. */
export function sent(page: PageHandle, command: string): Promise<Record<string, unknown>[]> {
  return page.evaluate((cmd) => window.__bridgeLog.filter((m) => m.cmd === cmd).map((m) => m.args), command);
}

/**
 * The main window's latest hand-over to the reminders once `ready` holds for it. The window hands
 * its lists over after the notification permission check, so a change shows before it is handed over.
 */
export async function lastHandOver(
  page: PageHandle,
  ready: (args: Record<string, unknown>) => boolean,
  timeoutMs = 10_000,
): Promise<Record<string, unknown>> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const last = (await sent(page, "update_reminders")).at(-1);
    if (last && ready(last)) return last;
    if (Date.now() > deadline) throw new Error(`no hand-over to the reminders matched in ${timeoutMs} ms; the last: ${JSON.stringify(last)}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

/** The names of the commands and events the page sent, in order (events as "emit <name>"). */
export function traffic(page: PageHandle): Promise<string[]> {
  return page.evaluate(() =>
    window.__bridgeLog
      .filter((m) => m.cmd !== "plugin:notification_permission" && m.cmd !== "update_reminders")
      .map((m) => (m.cmd === "plugin:emit" ? `emit ${String(m.args.event)}` : m.cmd)),
  );
}

/**
 * Takes a screenshot once the page has drawn its latest state: two animation frames later, or a
 * second later where the engine runs no animation frames for the page (as for a page it counts as
 * hidden), which would otherwise leave the script waiting until WebDriver's time-out.
 */
export async function screenshot(page: PageHandle, path: string): Promise<void> {
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        requestAnimationFrame(() => requestAnimationFrame(resolve));
        setTimeout(resolve, 1000);
      }),
  );
  await page.screenshot(path);
}

/** Gives the focus to the field with that caption, as a click on it or a Tab to it does. */
export async function focusField(page: PageHandle, caption: string): Promise<void> {
  const found = await page.evaluate((cap) => {
    const label = [...document.querySelectorAll("label")].find(
      (l) => l.querySelector(":scope > span")?.textContent?.trim() === cap,
    );
    const field = label?.querySelector<HTMLElement>("input, select, textarea");
    field?.focus();
    return field !== undefined && document.activeElement === field;
  }, caption);
  if (!found) throw new Error(`no field captioned ${caption} to focus`);
}

/**
 * The keys that type a day into a focused date field, digit by digit, in the order of the parts the
 * engine's locale shows (for instance month, day, year), from its first part. Chromium moves to the
 * next part once one is complete; WebKitGTK's field keeps each part until the arrow key moves on.
 */
export async function dateKeys(page: PageHandle, engine: EngineName, day: string): Promise<string[]> {
  const parts = await page.evaluate((text) => {
    const [year, month, date] = text.split("-");
    const digits: Record<string, string> = { year: year!, month: month!, day: date! };
    const order = new Intl.DateTimeFormat().formatToParts(new Date(2001, 10, 22));
    return order.filter((p) => p.type in digits).map((p) => digits[p.type]!);
  }, day);
  return parts.flatMap((part, index) => [...part, ...(engine === "webkit" && index < parts.length - 1 ? ["ArrowRight"] : [])]);
}

/**
 * What the engine's date picker does with a focused field: each day its month arrows step to and
 * each day picked in it sets the value (input and change events), with no key pressed in the page.
 */
export async function picker(page: PageHandle, caption: string, steps: readonly string[]): Promise<void> {
  const found = await page.evaluate(
    ([cap, values]) => {
      const label = [...document.querySelectorAll("label")].find(
        (l) => l.querySelector(":scope > span")?.textContent?.trim() === cap,
      );
      const field = label?.querySelector<HTMLInputElement>("input");
      if (!field) return false;
      field.focus();
      for (const value of values) {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(field, value);
        field.dispatchEvent(new Event("input", { bubbles: true }));
        field.dispatchEvent(new Event("change", { bubbles: true }));
      }
      return true;
    },
    [caption, steps] as [string, readonly string[]],
  );
  if (!found) throw new Error(`no field captioned ${caption}`);
}

/** Takes the focus away from the focused field, as a click elsewhere does. */
export async function leaveField(page: PageHandle): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}
