// Looks for secrets in files: each secret's bytes and the forms it takes when a program writes it
// down (JSON escaping, URL encoding, base64 at any alignment, UTF-16 as WebKit keeps its local
// storage). Prints one line per find, "<name> as <form> in <file>", and ends with status 1 if there
// was any. Folders are searched whole; links are not followed.
// Usage: node find_secrets.mjs secrets.json path...   (secrets.json: {"name": "secret", ...})
import { lstatSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const jsonEscaped = (text) => JSON.stringify(text).slice(1, -1);
const asciiJsonEscaped = (text) =>
  jsonEscaped(text).replace(/[^\x20-\x7e]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);
const percent = (text) => encodeURIComponent(text).replace(/[!'()*]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);

/**
 * The base64 text of the secret wherever it starts in the encoded data: for each of the three
 * alignments, the characters that depend on the secret's bytes alone.
 */
function base64Cores(bytes, encoding) {
  const cores = [];
  for (let lead = 0; lead < 3; lead++) {
    const text = Buffer.concat([Buffer.alloc(lead), bytes]).toString(encoding).replace(/=+$/, "");
    const first = Math.ceil((8 * lead) / 6);
    const last = Math.floor((8 * (lead + bytes.length)) / 6);
    cores.push(text.slice(first, last));
  }
  return cores;
}

/** Every form of the secret as [form name, bytes], without repeats. */
function forms(secret) {
  const raw = Buffer.from(secret, "utf8");
  const texts = [
    ["its bytes", secret],
    ["JSON", jsonEscaped(secret)],
    ["ASCII JSON", asciiJsonEscaped(secret)],
    ["URL encoding", percent(secret)],
    ["URL encoding (lower case)", percent(secret).replace(/%[0-9A-F]{2}/g, (e) => e.toLowerCase())],
    ["form encoding", percent(secret).replace(/%20/g, "+")],
  ];
  const found = texts.map(([name, text]) => [name, Buffer.from(text, "utf8")]);
  for (const [name, text] of texts.slice(0, 2)) {
    found.push([`UTF-16LE (${name})`, Buffer.from(text, "utf16le")]);
    found.push([`UTF-16BE (${name})`, Buffer.from(text, "utf16le").swap16()]);
  }
  for (const encoding of ["base64", "base64url"]) {
    base64Cores(raw, encoding).forEach((core, lead) => found.push([`${encoding} at offset ${lead}`, Buffer.from(core)]));
  }
  const seen = new Set();
  return found.filter(([, bytes]) => {
    const key = bytes.toString("hex");
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

function* files(path) {
  const info = lstatSync(path, { throwIfNoEntry: false });
  if (!info) return;
  if (info.isDirectory()) {
    for (const entry of readdirSync(path)) yield* files(join(path, entry));
  } else if (info.isFile()) {
    yield path;
  }
}

const [secretsFile, ...paths] = process.argv.slice(2);
if (!secretsFile || paths.length === 0) {
  console.error("usage: node find_secrets.mjs secrets.json path...");
  process.exit(2);
}
const secrets = Object.entries(JSON.parse(readFileSync(secretsFile, "utf8"))).map(([name, secret]) => {
  if (typeof secret !== "string" || secret.length < 8) throw new Error(`the secret ${name} is too short to look for`);
  return [name, forms(secret)];
});

let finds = 0;
let searched = 0;
for (const path of paths) {
  for (const file of files(path)) {
    let bytes;
    try {
      bytes = readFileSync(file);
    } catch {
      continue; // gone meanwhile, or a socket
    }
    searched++;
    for (const [name, variants] of secrets) {
      for (const [form, pattern] of variants) {
        if (bytes.includes(pattern)) {
          console.log(`${name} as ${form} in ${file}`);
          finds++;
        }
      }
    }
  }
}
console.error(`searched ${searched} files for ${secrets.length} secrets`);
process.exit(finds > 0 ? 1 : 0);
