import { describe, expect, it } from "vitest";
import { deliveryText, detailDateText, reminderText, sourceMailLine } from "../../src/model/detailTexts";
import { newCategory, removeCategory, toggleWorkDay, updateCategory } from "../../src/model/settingsEdits";
import { defaultCategories } from "../../src/model/categories";
import { task } from "./fixtures";

const tuesday = new Date(2025, 2, 4);

describe("the detail's texts", () => {
  it.each([
    ["a meeting: its detail day and time", task("2025-03-04T10:30", { kind: "meeting" }), "Martes 4 de marzo · 10:30"],
    ["a meeting without a time reads 09:00", task("2025-03-04", { kind: "meeting" }), "Martes 4 de marzo · 09:00"],
    ["a range: its first and delivery day", task("2025-03-14", { startAt: "2025-03-03" }), "Del 3 mar al 14 de marzo"],
    ["a range in September", task("2025-09-14", { startAt: "2025-08-30" }), "Del 30 ago al 14 de septiembre"],
    ["a task: the detail day", task("2025-02-01"), "Martes 4 de marzo"],
  ])("date line of %s", (_name, item, text) => {
    expect(detailDateText(item, tuesday)).toBe(text);
  });

  it("the delivery line of a range", () => {
    expect(deliveryText(task("2025-03-14", { startAt: "2025-03-10" }))).toBe("Entrega Viernes 14 de marzo · 5 días");
  });

  it.each([
    [0, ""],
    [-5, ""],
    [15, "Aviso cada 15 min"],
    [60, "Aviso cada 1 h"],
    [90, "Aviso cada 1.5 h"],
  ])("reminder line for %d minutes: %j", (minutes, text) => {
    expect(reminderText(minutes)).toBe(text);
  });

  it.each([
    ["2025-03-03T09:41", "Ana <ana@example.com> · 3 mar 09:41"],
    ["not a date", "Ana <ana@example.com> · not a date"],
    ["", "Ana <ana@example.com>"],
  ])("source mail dated %j", (date, line) => {
    const mail = { mailId: "1", messageId: "<m@x>", accountEmail: "", from: "Ana <ana@example.com>", subject: "Hola", date };
    expect(sourceMailLine(mail)).toBe(line);
  });
});

describe("the settings' edits", () => {
  it("work days stay in ascending order when one is switched off and on", () => {
    expect(toggleWorkDay(toggleWorkDay([1, 2, 3, 4, 5], 1), 1)).toEqual([1, 2, 3, 4, 5]);
    expect(toggleWorkDay([5, 1], 0)).toEqual([0, 1, 5]);
  });

  it("categories are added, renamed by id and removed, down to none", () => {
    const added = [...defaultCategories, newCategory("n1")];
    expect(added.at(-1)).toEqual({ id: "n1", name: "Nueva", color: "#6b7280", icon: "star" });
    const renamed = updateCategory(added, "Empresa", { name: "Oficina" });
    expect(renamed[0]).toEqual({ ...defaultCategories[0], name: "Oficina" });
    let list = renamed;
    for (const category of renamed) list = removeCategory(list, category.id);
    expect(list).toEqual([]);
  });
});
