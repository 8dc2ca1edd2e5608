import type { MailAccount, MailProgress, MeetingDto, TaskItem } from "../model/records";

export type WidgetEdge = "top" | "bottom" | "left" | "right";

/** Every event a page hears, from the back end or from another window, with its payload. */
export interface Events {
  "meetings:update": MeetingDto[];
  "alarm:show": MeetingDto;
  "detail:show": unknown;
  "login:show": { message: string | null };
  "widget:wake": null;
  "widget:edge": WidgetEdge;
  "mail:progress": MailProgress;
  "mail:updated": MailAccount[];
  "widget:toggle": { id: string; date: string };
  "quickadd:create": TaskItem;
  "task:progress": { id: string; progress: number };
  "open-edit": { id: string };
  "auth:signed-in": null;
}

export type EventName = keyof Events;

export interface HostEvent<T> {
  event: string;
  payload: T;
}
