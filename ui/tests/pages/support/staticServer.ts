import { createServer, type Server } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";
import type { AddressInfo } from "node:net";

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/** Where the served page finds the test bridge. */
export const BRIDGE_PATH = "/__test/bridge.js";

/** A page of the origin that runs nothing: the suite's hand on the shared local storage. */
export const BLANK_PATH = "/__test/blank.html";

/**
 * Serves a folder on 127.0.0.1 at a free port; "/" is its index.html. When `bridge` is given, the
 * page's head starts with a classic script loading it, so the bridge is in place before the page's
 * own module scripts run, in every engine alike.
 */
export async function serveFolder(
  root: string,
  bridge?: string,
): Promise<{ origin: string; close: () => Promise<void> }> {
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    if (bridge !== undefined && path === BRIDGE_PATH) {
      response.writeHead(200, { "content-type": TYPES[".js"] }).end(bridge);
      return;
    }
    if (path === BLANK_PATH) {
      response.writeHead(200, { "content-type": TYPES[".html"] }).end("<!doctype html><title>control</title>");
      return;
    }
    const file = normalize(join(root, path === "/" ? "index.html" : path));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      let body: Buffer | string = await readFile(file);
      if (bridge !== undefined && path === "/") {
        body = body.toString("utf8").replace("<head>", `<head><script src="${BRIDGE_PATH}"></script>`);
      }
      response.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
