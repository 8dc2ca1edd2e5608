import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import type { CloudSyncView } from "../../src/cloud/cloudSync";
import { CloudAccountPanel, statusLine, type CloudAccountActions } from "../../src/main-window/cloud/CloudAccountPanel";

const NOW = Date.parse("2026-12-16T10:00:00Z");
const ana = { id: "u1", email: "ana@example.com", displayName: "Ana" };
const view = (fields: Partial<CloudSyncView>): CloudSyncView => ({
  status: "synced",
  signedIn: true,
  user: ana,
  lastSync: null,
  error: "",
  pending: 0,
  ...fields,
});
const idle: CloudAccountActions = {
  syncNow: async () => {},
  logout: async () => true,
  changePassword: async () => {},
  deleteAccount: async () => {},
};

describe("the status line", () => {
  it.each([
    ["synced five minutes ago", view({ lastSync: NOW - 5 * 60_000 }), "Sincronizado · hace 5 minutos"],
    ["synced, never timed", view({}), "Sincronizado"],
    ["offline with 3 unsent", view({ status: "offline", lastSync: NOW - 60_000, pending: 3 }), "Sin conexión (los cambios quedan pendientes) · 3 cambio(s) por subir"],
    ["expired", view({ status: "expired" }), "Sesión expirada"],
    ["connecting", view({ status: "connecting" }), "Conectando…"],
  ])("%s", (_name, state, line) => {
    expect(statusLine(state, new Date(NOW))).toBe(line);
  });
});

describe("the panel", () => {
  const render = (state: CloudSyncView) => renderToStaticMarkup(<CloudAccountPanel view={state} cloud={idle} />);

  it("draws nothing without a user", () => {
    expect(render(view({ user: null, status: "signed-out" }))).toBe("");
  });

  it("shows the name, the e-mail and a dot of the status; a blank name shows the e-mail", () => {
    const html = render(view({ status: "offline", error: "Sin conexión con el servidor." }));
    expect(html).toContain('class="cloud-dot offline"');
    expect(html).toContain("<b>Ana</b><span>ana@example.com</span>");
    expect(html).toContain("Sin conexión con el servidor.");
    expect(render(view({ user: { ...ana, displayName: "" } }))).toContain("<b>ana@example.com</b>");
  });

  it("turns and disables the sync button while connecting or syncing, and shows no error line then", () => {
    for (const status of ["connecting", "syncing"] as const) {
      const html = render(view({ status, error: "viejo" }));
      expect(html).toMatch(/<button[^>]*title="Sincronizar ahora"[^>]*disabled=""/);
      expect(html).toContain("spin");
      expect(html).not.toContain("viejo");
    }
    expect(render(view({}))).not.toMatch(/title="Sincronizar ahora"[^>]*disabled/);
  });
});
