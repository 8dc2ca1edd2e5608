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
import type { CategoryIconName } from "../model/categories";

const ICONS: Record<CategoryIconName, LucideIcon> = {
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
};

/** The glyph of an icon name; the calendar glyph for any other name. */
export function categoryIcon(name: string): LucideIcon {
  return Object.hasOwn(ICONS, name) ? ICONS[name as CategoryIconName] : CalendarDays;
}
