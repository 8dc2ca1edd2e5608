import { createContext } from "react";
import { defaultCategories } from "../model/categories";
import type { Category } from "../model/records";

/** The user's categories for every view below the main window; the built-in ones by default. */
export const CategoriesContext = createContext<readonly Category[]>(defaultCategories);

/** The meeting-done marks for every view below the main window; none by default. */
export const MeetingDoneContext = createContext<ReadonlySet<string>>(new Set());
