import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, beforeEach } from "vitest";
import { startEngine, type Engine, type PageHandle, type Viewport } from "./engines";
import { BLANK_PATH, serveFolder } from "./staticServer";

// What every page test file shares: the built page served on loopback with the test bridge, one
// engine (QUORVEL_PAGE_ENGINE: "chromium", the default, or "webkit"), a control page of the same
// origin without a bridge for the shared local storage, and the windows a test opens, closed before
// the next test. Call `pageSuite()` once at the top of a test file.

const here = dirname(fileURLToPath(import.meta.url));
export const uiDir = resolve(here, "../../..");
export const dist = resolve(process.env.QUORVEL_UI_DIST ?? join(uiDir, "dist"));
// The bridge, and in every window with a bridge the credential store of the refresh token over the
// shared local storage ("test.secret.<key>"), as the desktop's keyring is shared by its windows.
const bridgeSource = [
  readFileSync(join(here, "testBridge.js"), "utf8"),
  readFileSync(join(here, "secretStore.js"), "utf8"),
  "if (window.webkit?.messageHandlers?.quorvel) installSecretStore();",
].join("\n");

/** Replies every window gets unless a test gives others. */
export const DEFAULT_REPLIES: Record<string, unknown> = {
  "plugin:notification_permission": "granted",
  open_url: null,
};

export interface WindowOptions {
  viewport?: Viewport;
  /** Replies by command name, laid over the defaults; {"$error": text} makes a command fail. */
  replies?: Record<string, unknown>;
}

export interface PageSuite {
  readonly engine: Engine;
  /** Opens the page as the window with that label would, with the test bridge as its host. */
  openWindow(label: string, options?: WindowOptions): Promise<PageHandle>;
  /** A page of the origin without a bridge, for reading and writing the shared local storage. */
  readonly control: PageHandle;
  /** Empties the local storage, then stores the given texts by key. */
  resetStorage(values?: Record<string, string>): Promise<void>;
  /** The file name of an artefact under ui/test-results/<engine>/. */
  artefact(name: string): string;
}

export function pageSuite(): PageSuite {
  let engine: Engine | undefined;
  let control: PageHandle | undefined;
  let server: Awaited<ReturnType<typeof serveFolder>> | undefined;
  const opened: PageHandle[] = [];
  const need = <T>(value: T | undefined): T => {
    if (value === undefined) throw new Error("the page suite has not started");
    return value;
  };

  beforeAll(async () => {
    server = await serveFolder(dist, bridgeSource);
    engine = await startEngine();
    control = await engine.open(`${server.origin}${BLANK_PATH}`, { width: 640, height: 480 });
  });

  afterAll(async () => {
    await engine?.close();
    await server?.close();
  });

  const suite: PageSuite = {
    get engine() {
      return need(engine);
    },
    get control() {
      return need(control);
    },
    async openWindow(label, options = {}) {
      const bridge = JSON.stringify({ label, replies: { ...DEFAULT_REPLIES, ...options.replies } });
      const url = `${need(server).origin}/?bridge=${encodeURIComponent(bridge)}`;
      const page = await need(engine).open(url, options.viewport ?? { width: 880, height: 640 });
      opened.push(page);
      // The theme is set as the page's script starts, the view a task later at React's first commit:
      // a test that reads or rewrites the view right after opening must find it drawn. A drawn view
      // also listens, as its event subscriptions are made in that same commit.
      await page.waitFor(
        () => document.documentElement.dataset.theme !== undefined && Boolean(document.getElementById("root")?.firstElementChild),
      );
      return page;
    },
    async resetStorage(values = {}) {
      await need(control).evaluate((entries) => {
        localStorage.clear();
        for (const [key, value] of entries) localStorage.setItem(key, value);
      }, Object.entries(values));
    },
    artefact(name) {
      const folder = join(uiDir, "test-results", need(engine).name);
      mkdirSync(folder, { recursive: true });
      return join(folder, name);
    },
  };

  beforeEach(async () => {
    for (const page of opened.splice(0)) await page.close();
    await suite.resetStorage();
  });

  return suite;
}
