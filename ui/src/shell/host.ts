import type { CommandArgs, CommandName, CommandReply } from "./commands";
import type { EventName, Events, HostEvent } from "./events";
import { errorText, logFailure } from "./failures";

// The one module that crosses to the desktop host. Commands and host operations go through the
// script message handler "quorvel" as {cmd, args}; its promise resolves with the reply value or
// rejects with the host's error text. Host operations that are not the back end's own commands use
// names beginning with "plugin:". Events arrive through window.__quorvelReceive(name, payload); those
// the host sent before this module ran wait in window.__quorvelWaiting.

interface MessageHandler {
  postMessage(message: { cmd: string; args: unknown }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quorvel?: MessageHandler } };
    __QUORVEL_LABEL__?: unknown;
    __quorvelReceive?: (name: string, payload: unknown) => void;
    __quorvelWaiting?: [string, unknown][];
  }
}

export { errorText };

function post(cmd: string, args: unknown): Promise<unknown> {
  const handler = window.webkit?.messageHandlers?.quorvel;
  if (!handler) return Promise.reject(`No desktop host to run ${cmd}`);
  try {
    return Promise.resolve(handler.postMessage({ cmd, args })).then(
      (reply) => (reply === undefined ? null : reply),
      (error: unknown) => Promise.reject(errorText(error)),
    );
  } catch (error) {
    return Promise.reject(errorText(error));
  }
}

/**
 * Runs one command of the back end with its arguments. Resolves with its JSON answer (null when it
 * answers nothing) and rejects with its error text.
 */
export function invoke<C extends CommandName>(cmd: C, args: CommandArgs<C>): Promise<CommandReply<C>> {
  return post(cmd, args) as Promise<CommandReply<C>>;
}

/** Runs a command for its effect only: nothing waits for its answer, and a failure is logged. */
export function invokeForEffect<C extends CommandName>(cmd: C, args: CommandArgs<C>): void {
  invoke(cmd, args).catch(logFailure(cmd));
}

/** The label of this page's window, handed over by the host before the page's scripts run. */
export function windowLabel(): string {
  const label = window.__QUORVEL_LABEL__;
  return typeof label === "string" ? label : "main";
}

type Handler = (event: HostEvent<unknown>) => void;
/** One entry per `listen` call, so the same function subscribed twice is heard twice. */
interface Subscription {
  handler: Handler;
}
const subscriptions = new Map<string, Set<Subscription>>();

function deliver(name: string, payload: unknown): void {
  const listeners = subscriptions.get(name);
  if (!listeners) return;
  const event: HostEvent<unknown> = { event: name, payload: payload === undefined ? null : payload };
  for (const subscription of [...listeners]) {
    try {
      subscription.handler(event);
    } catch (error) {
      // One failing listener must not keep the event from the others.
      setTimeout(() => {
        throw error;
      });
    }
  }
}

/**
 * The events that came before the window's view listens (while the page's modules load and its view
 * mounts), in their order; none once it listens.
 */
let waiting: [string, unknown][] | undefined = window.__quorvelWaiting ?? [];
delete window.__quorvelWaiting;

function receive(name: string, payload: unknown): void {
  if (waiting) waiting.push([name, payload]);
  else deliver(name, payload);
}

window.__quorvelReceive = receive;

/**
 * The window's view has made its subscriptions: the events that came before go to their listeners
 * now, in their order, and each later one at once.
 */
export function startListening(): void {
  const held = waiting ?? [];
  waiting = undefined;
  for (const [name, payload] of held) deliver(name, payload);
}

/**
 * Subscribes to every event of the name, whoever sends it (this page included). Answers a promise
 * of the function that ends this subscription, and only this one.
 */
export function listen<E extends EventName>(
  name: E,
  handler: (event: HostEvent<Events[E]>) => void,
): Promise<() => void> {
  const subscription: Subscription = { handler: handler as Handler };
  let listeners = subscriptions.get(name);
  if (!listeners) subscriptions.set(name, (listeners = new Set()));
  listeners.add(subscription);
  return Promise.resolve(() => {
    subscriptions.get(name)?.delete(subscription);
  });
}

/** Sends an event to every window, this one included. */
export function emit<E extends EventName>(name: E, payload?: Events[E]): Promise<void> {
  return post("plugin:emit", { event: name, payload: payload === undefined ? null : payload }).then(() => {});
}

/** Sets this window's size in logical pixels. */
export function setSize(width: number, height: number): Promise<void> {
  return post("plugin:set_size", { width, height }).then(() => {});
}

/** Moves this window with the pointer while the primary button stays pressed. */
export function startDragging(): Promise<void> {
  return post("plugin:start_dragging", {}).then(() => {});
}

/** The host's notification permission for the application. */
export function notificationPermission(): Promise<"granted" | "denied"> {
  return post("plugin:notification_permission", {}).then((answer) =>
    answer === "granted" ? "granted" : "denied",
  );
}
