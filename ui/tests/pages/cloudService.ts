import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";

const here = dirname(fileURLToPath(import.meta.url));
const serviceMain = resolve(here, "../../../tests/cloud/main.mjs");

export interface LocalCloud {
  origin: string;
  port: number;
  /** Calls one of the service's endpoints (the test controls included) and answers the parsed body. */
  call(method: string, path: string, body?: unknown): Promise<unknown>;
  /** The last code of the purpose ("activation" or "reset") made for the address. */
  code(email: string, purpose: "activation" | "reset"): Promise<string>;
  stop(): Promise<void>;
}

/** Starts the local cloud service with its test controls, on the port given (0: a free one). */
export async function startLocalCloud(dataDir: string, port = 0): Promise<LocalCloud> {
  const child: ChildProcess = spawn(
    process.execPath,
    [serviceMain, "--data", dataDir, "--port", String(port), "--test-controls"],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const exited = new Promise<void>((done) => child.once("exit", () => done()));
  const origin = await new Promise<string>((done, fail) => {
    const lines = createInterface({ input: child.stdout! });
    lines.on("line", (line) => {
      const match = /^listening on (\S+)$/.exec(line);
      if (match) done(match[1]!);
    });
    child.once("exit", (code) => fail(new Error(`the local cloud service ended with code ${code}`)));
  });
  return {
    ...runningCloud(origin),
    stop: async () => {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

/** A local cloud service that runs already (started with its test controls) at that origin. */
export function runningCloud(origin: string): Omit<LocalCloud, "stop"> {
  const call = async (method: string, path: string, body?: unknown) => {
    const response = await fetch(origin + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${await response.text()}`);
    const text = await response.text();
    return text ? JSON.parse(text) : null;
  };
  return {
    origin,
    port: Number(new URL(origin).port),
    call,
    code: async (email, purpose) => {
      const codes = (await call("GET", `/test/codes?email=${encodeURIComponent(email)}`)) as Record<string, string>;
      return codes[purpose] ?? "";
    },
  };
}

/**
 * The local cloud service for one test file: started before its tests in a temp folder of its own,
 * stopped and removed after them. Read `cloud` inside the tests.
 */
export function localCloudForFile(prefix: string): { readonly cloud: LocalCloud } {
  let cloud: LocalCloud | undefined;
  let work: string | undefined;
  beforeAll(async () => {
    work = mkdtempSync(join(tmpdir(), prefix));
    cloud = await startLocalCloud(join(work, "cloud"));
  });
  afterAll(async () => {
    await cloud?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });
  return {
    get cloud() {
      if (!cloud) throw new Error("the local cloud service has not started");
      return cloud;
    },
  };
}
