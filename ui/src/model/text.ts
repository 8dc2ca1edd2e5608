import { formatDistance } from "date-fns";
import { es } from "date-fns/locale";

export function capitalizeFirst(text: string): string {
  const first = text.codePointAt(0);
  if (first === undefined) return text;
  const head = String.fromCodePoint(first);
  return head.toUpperCase() + text.slice(head.length);
}

// Made at its first use: a number format costs the page's start tens of milliseconds (the
// locale's data is loaded), and only the mail views use it.
let spanishNumbers: Intl.NumberFormat | undefined;

/** A count in the Spanish number format (12.345). */
export function spanishNumber(value: number): string {
  spanishNumbers ??= new Intl.NumberFormat("es-ES");
  return spanishNumbers.format(value);
}

/** A count and its noun, singular when the count is one: "1 reunión", "7 reuniones". */
export function counted(count: number, one: string, many: string, show: (n: number) => string = String): string {
  return `${show(count)} ${count === 1 ? one : many}`;
}

/** The time from a past moment to now in Spanish words with its suffix ("hace 5 minutos"). */
export function timeAgo(moment: Date | number, now: Date | number = Date.now()): string {
  return formatDistance(moment, now, { addSuffix: true, locale: es });
}
