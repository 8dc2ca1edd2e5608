// One text of a window's own in the shared local storage, read and written without ever throwing: a
// storage that is missing, full or refused only loses the value for the next start.

export function readLocal(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeLocal(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Lost for the next start only.
  }
}
