import type { Category } from "./records";

export const defaultCategories: readonly Category[] = [
  { id: "Empresa", name: "Empresa", color: "#4f72e8", icon: "briefcase" },
  { id: "Estudios", name: "Estudios", color: "#8b5cf6", icon: "graduation" },
  { id: "Personal", name: "Personal", color: "#0ea5a3", icon: "calendar" },
];

/** Icon names in the order the settings sheet lists them; the glyphs live with the components. */
export const categoryIconNames = [
  "briefcase",
  "graduation",
  "calendar",
  "home",
  "heart",
  "star",
  "dollar",
  "code",
  "book",
  "dumbbell",
  "cart",
  "plane",
  "users",
  "coffee",
] as const;

export type CategoryIconName = (typeof categoryIconNames)[number];

/** What the settings sheet shows for each icon name; the stored name stays the English one. */
export const categoryIconLabels: Readonly<Record<CategoryIconName, string>> = {
  briefcase: "Maletín",
  graduation: "Birrete",
  calendar: "Calendario",
  home: "Casa",
  heart: "Corazón",
  star: "Estrella",
  dollar: "Dólar",
  code: "Código",
  book: "Libro",
  dumbbell: "Pesa",
  cart: "Carrito",
  plane: "Avión",
  users: "Personas",
  coffee: "Café",
};

export function findCategory(categories: readonly Category[], id: string): Category | undefined {
  return categories.find((category) => category.id === id);
}
