import type { CSSProperties } from "react";
import { accentStyle } from "../../components/accentStyle";
import { findCategory } from "../../model/categories";
import { isFromOutlook, isMeeting } from "../../model/dayRules";
import type { Category, TaskItem } from "../../model/records";

/** A meeting (its own kind, or any item of the back end's list) takes the meeting colour of the stylesheet. */
export function looksLikeMeeting(item: TaskItem): boolean {
  return isMeeting(item) || isFromOutlook(item);
}

/** The attributes every element showing an item carries: kind, source and, for a task, its category colour. */
export function itemAttributes(item: TaskItem, categories: readonly Category[]) {
  const attributes: { "data-kind": string; "data-source"?: string; style?: CSSProperties } = {
    "data-kind": typeof item.kind === "string" ? item.kind : "task",
  };
  if (typeof item.source === "string") attributes["data-source"] = item.source;
  if (!looksLikeMeeting(item)) attributes.style = accentStyle(findCategory(categories, item.category)?.color);
  return attributes;
}

/** The text of a member that should be text; stored records may hold anything. */
export function textOrEmpty(value: unknown): string {
  return typeof value === "string" ? value : "";
}
