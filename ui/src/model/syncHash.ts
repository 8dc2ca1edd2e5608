// Record hashes: 32-bit FNV-1a over the UTF-16 code units of a value's compact JSON text, written
// as base 36 with the text's length. Event keys travel between devices as record ids, so this text
// and this hash must come out the same on every device.

const FNV_OFFSET = 0x811c9dc5;
const FNV_PRIME = 0x01000193;

/** The hash of a text taken as it is. */
export function textHash(text: string): string {
  let hash = FNV_OFFSET;
  for (let i = 0; i < text.length; i++) {
    hash = Math.imul(hash ^ text.charCodeAt(i), FNV_PRIME) >>> 0;
  }
  return `${hash.toString(36)}:${text.length.toString(36)}`;
}

/**
 * The compact JSON text of a value: members in the order the object holds them, the standard
 * escapes (\b \t \n \f \r, \u00xx below U+0020 and for unpaired surrogates); absent is null.
 */
export function compactJson(value: unknown): string {
  return JSON.stringify(value) ?? "null";
}

/** The hash of a JSON value. */
export function recordHash(value: unknown): string {
  return textHash(compactJson(value));
}
