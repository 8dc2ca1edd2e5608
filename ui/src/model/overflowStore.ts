// Texts too large for the local storage, kept in the engine's IndexedDB under the store's key, in
// one database that every window of the origin shares. The local storage then holds a small mark in
// the text's place (see stores.ts), which tells every window to read the text from here and, as it
// changes with each write, when to read it again.

const DATABASE = "quorvel-stores";
const TEXTS = "texts";

function opened(): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (typeof indexedDB === "undefined") {
      reject(new Error("IndexedDB no está disponible"));
      return;
    }
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(TEXTS);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("IndexedDB no se pudo abrir"));
  });
}

/** Runs one request on the texts in a transaction of its own; answers once the transaction is done. */
async function withTexts<T>(mode: IDBTransactionMode, ask: (texts: IDBObjectStore) => IDBRequest<T>): Promise<T> {
  const database = await opened();
  try {
    return await new Promise<T>((resolve, reject) => {
      const transaction = database.transaction(TEXTS, mode);
      const request = ask(transaction.objectStore(TEXTS));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = () => reject(transaction.error ?? new Error("IndexedDB no pudo guardar"));
      transaction.onabort = () => reject(transaction.error ?? new Error("IndexedDB no pudo guardar"));
    });
  } finally {
    database.close();
  }
}

/** The text kept under the key; undefined for none. */
export async function readOverflow(key: string): Promise<string | undefined> {
  const value = await withTexts("readonly", (texts) => texts.get(key) as IDBRequest<unknown>);
  return typeof value === "string" ? value : undefined;
}

/** Keeps the text under the key; answers once it is written. */
export async function writeOverflow(key: string, text: string): Promise<void> {
  await withTexts("readwrite", (texts) => texts.put(text, key));
}

/** Removes the text kept under the key, if any. */
export async function removeOverflow(key: string): Promise<void> {
  await withTexts("readwrite", (texts) => texts.delete(key));
}
