import {
  BookOpen,
  Briefcase,
  CalendarDays,
  Code,
  Coffee,
  DollarSign,
  Dumbbell,
  GraduationCap,
  Heart,
  House,
  Plane,
  ShoppingCart,
  Star,
  Users,
  type LucideIcon,
} from "lucide-react";
import type { Category } from "./records";

export const defaultCategories: readonly Category[] = [
  { id: "Empresa", name: "Empresa", color: "#4f72e8", icon: "briefcase" },
  { id: "Estudios", name: "Estudios", color: "#8b5cf6", icon: "graduation" },
  { id: "Personal", name: "Personal", color: "#0ea5a3", icon: "calendar" },
];

const ICONS = {
  briefcase: Briefcase,
  graduation: GraduationCap,
  calendar: CalendarDays,
  home: House,
  heart: Heart,
  star: Star,
  dollar: DollarSign,
  code: Code,
  book: BookOpen,
  dumbbell: Dumbbell,
  cart: ShoppingCart,
  plane: Plane,
  users: Users,
  coffee: Coffee,
} satisfies Record<string, LucideIcon>;

export type CategoryIconName = keyof typeof ICONS;

/** Icon names in the order the settings sheet lists them. */
export const categoryIconNames = Object.keys(ICONS) as CategoryIconName[];

/** The glyph of an icon name; the calendar glyph for any other name. */
export function categoryIcon(name: string): LucideIcon {
  return Object.hasOwn(ICONS, name) ? ICONS[name as CategoryIconName] : CalendarDays;
}

export function findCategory(categories: readonly Category[], id: string): Category | undefined {
  return categories.find((category) => category.id === id);
}
