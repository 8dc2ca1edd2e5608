import { beforeAll, describe, expect, it, vi } from "vitest";

type Host = typeof import("../../src/shell/host");
type Subscriptions = typeof import("../../src/shell/useEvent");
type Opener = typeof import("../../src/shell/opener");
type Notifications = typeof import("../../src/shell/notifications");

interface Message {
  cmd: string;
  args: unknown;
}

// The host module runs against a stand-in of the page's window: the message handler answers from
// `answer`, and the test plays the host's side of events through window.__quorvelReceive.
const sent: Message[] = [];
let answer: (message: Message) => Promise<unknown> = () => Promise.resolve(null);
const fakeWindow: Record<string, unknown> = {
  __QUORVEL_LABEL__: "widget",
  // What the host sent before the module ran.
  __quorvelWaiting: [
    ["widget:edge", "left"],
    ["widget:wake", null],
  ],
  webkit: {
    messageHandlers: {
      quorvel: {
        postMessage(message: Message) {
          sent.push(message);
          return answer(message);
        },
      },
    },
  },
};

let host: Host;
let subscriptions: Subscriptions;
let opener: Opener;
let notifications: Notifications;
beforeAll(async () => {
  vi.stubGlobal("window", fakeWindow);
  host = await import("../../src/shell/host");
  subscriptions = await import("../../src/shell/useEvent");
  opener = await import("../../src/shell/opener");
  notifications = await import("../../src/shell/notifications");
});

const receive = (name: string, payload?: unknown) =>
  (fakeWindow.__quorvelReceive as (name: string, payload: unknown) => void)(name, payload);

describe("commands", () => {
  it("sends {cmd, args} and resolves with the reply, null for none", async () => {
    answer = (m) => Promise.resolve(m.cmd === "mail_is_syncing" ? true : undefined);
    await expect(host.invoke("mail_is_syncing", {})).resolves.toBe(true);
    await expect(host.invoke("show_main", {})).resolves.toBeNull();
    expect(sent.slice(-2)).toEqual([
      { cmd: "mail_is_syncing", args: {} },
      { cmd: "show_main", args: {} },
    ]);
  });

  it.each<[string, () => Promise<unknown>]>([
    ["an error object", () => Promise.reject(new Error("Correo no encontrado"))],
    ["a text", () => Promise.reject("Correo no encontrado")],
    ["a handler that throws", () => { throw new Error("Correo no encontrado"); }],
  ])("rejects with the plain text when the host fails with %s", async (_name, failure) => {
    answer = failure;
    await expect(host.invoke("mail_open_original", { id: "x" })).rejects.toBe("Correo no encontrado");
  });

  it("sends a command for its effect only and lets its failure pass unseen", async () => {
    answer = () => Promise.reject("Sin ventana");
    sent.length = 0;
    expect(host.invokeForEffect("show_widget", {})).toBeUndefined();
    // A rejection left unhandled would fail the run once the queued work has settled.
    await new Promise((settled) => setTimeout(settled, 0));
    expect(sent).toEqual([{ cmd: "show_widget", args: {} }]);
  });

  it("uses the reserved names for the host's own operations", async () => {
    answer = (m) => Promise.resolve(m.cmd === "plugin:notification_permission" ? "granted" : null);
    sent.length = 0;
    await host.emit("widget:toggle", { id: "t", date: "2024-05-01" });
    await host.emit("auth:signed-in");
    await host.setSize(380, 512);
    await host.startDragging();
    await expect(host.notificationPermission()).resolves.toBe("granted");
    expect(sent).toEqual([
      { cmd: "plugin:emit", args: { event: "widget:toggle", payload: { id: "t", date: "2024-05-01" } } },
      { cmd: "plugin:emit", args: { event: "auth:signed-in", payload: null } },
      { cmd: "plugin:set_size", args: { width: 380, height: 512 } },
      { cmd: "plugin:start_dragging", args: {} },
      { cmd: "plugin:notification_permission", args: {} },
    ]);
  });

  it("reads the label the host put on the page", () => {
    expect(host.windowLabel()).toBe("widget");
  });
});

describe("effect-only calls", () => {
  it("opens a link without waiting and swallows a failure", async () => {
    answer = () => Promise.reject(new Error("no handler"));
    sent.length = 0;
    expect(opener.openUrl("https://example.org/a b")).toBeUndefined();
    await new Promise((resolve) => setTimeout(resolve));
    expect(sent).toEqual([{ cmd: "open_url", args: { url: "https://example.org/a b" } }]);
  });

  // The back end's rule, kept by the page too: links from outside in any other form never leave it.
  it.each<[string, boolean]>([
    ["https://meet.example.com/j/1?pwd=a b", true],
    ["HTTP://example.com", true],
    ["mailto:ana@example.com?subject=Reunión", true],
    ["mailto:ana@example.com?attach=/etc/passwd", false],
    ["mailto:ana@example.com?subject=x&ATTACHMENT=%2Fetc%2Fpasswd", false],
    ["mailto:ana@example.com?%61ttach=/etc/passwd", false],
    ["tel:+34600000000", true],
    ["", false],
    ["-https://example.com", false],
    ["--help", false],
    ["/etc/passwd", false],
    ["example.com", false],
    [" https://example.com", false],
    ["https:", false],
    ["https:/x", false],
    ["mailto:", false],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["JavaScript:alert(1)", false],
    ["data:text/html,<script>alert(1)</script>", false],
    ["vbscript:msgbox(1)", false],
    ["quorvel://localhost/index.html", false],
  ])("opens %j: %s", async (url, opened) => {
    answer = () => Promise.resolve(null);
    sent.length = 0;
    expect(opener.isOpenableUrl(url)).toBe(opened);
    opener.openUrl(url);
    await new Promise((resolve) => setTimeout(resolve));
    expect(sent).toEqual(opened ? [{ cmd: "open_url", args: { url } }] : []);
  });

  it.each<[string, () => Promise<unknown>, boolean, number]>([
    ["granted by the host", () => Promise.resolve("granted"), true, 1],
    ["denied, then asked for again", () => Promise.resolve("denied"), false, 2],
    ["a host that fails", () => Promise.reject(new Error("no notifications")), false, 1],
  ])("notification permission %s", async (_name, reply, granted, asks) => {
    answer = reply;
    sent.length = 0;
    await expect(notifications.ensureNotificationPermission()).resolves.toBe(granted);
    expect(sent).toEqual(Array(asks).fill({ cmd: "plugin:notification_permission", args: {} }));
  });
});

describe("events before the view listens", () => {
  it("wait, with those sent before the module ran first, and reach the view's listeners in order once it listens", async () => {
    expect(fakeWindow.__quorvelWaiting).toBeUndefined();
    const heard: unknown[] = [];
    receive("widget:edge", "top");
    await host.listen("widget:edge", (event) => heard.push(event.payload));
    await host.listen("widget:wake", (event) => heard.push(event.event));
    receive("widget:edge", "right");
    expect(heard).toEqual([]);
    host.startListening();
    expect(heard).toEqual(["left", "widget:wake", "top", "right"]);
    receive("widget:edge", "bottom");
    expect(heard).toEqual(["left", "widget:wake", "top", "right", "bottom"]);
  });
});

describe("events", () => {
  beforeAll(() => host.startListening());

  it("hands each listener of the name the payload, until it unlistens", async () => {
    const heard: unknown[] = [];
    const other: unknown[] = [];
    const stop = await host.listen("widget:edge", (event) => heard.push(event.payload));
    await host.listen("widget:wake", (event) => other.push(event));
    receive("widget:edge", "left");
    receive("widget:wake");
    stop();
    receive("widget:edge", "top");
    expect(heard).toEqual(["left"]);
    expect(other).toEqual([{ event: "widget:wake", payload: null }]);
  });

  it("makes each call its own subscription, even for the same function", async () => {
    const heard: unknown[] = [];
    const handler = (event: { payload: unknown }) => heard.push(event.payload);
    const first = await host.listen("widget:edge", handler);
    const second = await host.listen("widget:edge", handler);
    receive("widget:edge", "left");
    first();
    first();
    receive("widget:edge", "top");
    second();
    receive("widget:edge", "bottom");
    expect(heard).toEqual(["left", "left", "top"]);
  });

  it("keeps delivering to the other listeners when one throws", async () => {
    vi.useFakeTimers();
    const heard: string[] = [];
    const stopFailing = await host.listen("mail:updated", () => {
      throw new Error("view failed");
    });
    const stop = await host.listen("mail:updated", () => heard.push("second"));
    receive("mail:updated", []);
    expect(heard).toEqual(["second"]);
    expect(() => vi.runAllTimers()).toThrow("view failed");
    stopFailing();
    stop();
    vi.useRealTimers();
  });

  it("undoes a registration that completes after its view was unmounted", async () => {
    let finish: (stop: () => void) => void = () => {};
    const unlisten = vi.fn();
    const register = (() => new Promise<() => void>((resolve) => (finish = resolve))) as Host["listen"];
    const stop = subscriptions.listenUntilStopped("widget:edge", () => {}, register);
    stop();
    expect(unlisten).not.toHaveBeenCalled();
    finish(unlisten);
    await Promise.resolve();
    await Promise.resolve();
    expect(unlisten).toHaveBeenCalledOnce();
  });

  it("delivers to a mounted view until it unmounts", async () => {
    const heard: unknown[] = [];
    const stop = subscriptions.listenUntilStopped("widget:edge", (event) => heard.push(event.payload));
    await Promise.resolve();
    receive("widget:edge", "left");
    stop();
    receive("widget:edge", "top");
    expect(heard).toEqual(["left"]);
  });
});
