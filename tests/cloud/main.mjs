#!/usr/bin/env node
// Starts the local cloud service: node main.mjs [--data DIR] [--port N] [--host ADDR] [--test-controls]
// It prints "listening on <origin>" once it accepts connections, and every sign-in code it makes.
import { homedir } from "node:os";
import { join } from "node:path";
import { startCloudService } from "./service.mjs";

function options(argv) {
  const given = { dataDir: join(homedir(), ".local/share/quorvel-local-cloud"), port: 8787, host: "127.0.0.1", testControls: false };
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    if (flag === "--data") given.dataDir = argv[++i];
    else if (flag === "--port") given.port = Number(argv[++i]);
    else if (flag === "--host") given.host = argv[++i];
    else if (flag === "--test-controls") given.testControls = true;
    else throw new Error(`Unknown option ${flag}`);
  }
  if (!Number.isInteger(given.port) || given.port < 0 || given.port > 65535) throw new Error("--port needs a number from 0 to 65535");
  return given;
}

try {
  const service = await startCloudService(options(process.argv.slice(2)));
  console.log(`listening on ${service.origin}`);
  const stop = () => service.close().then(() => process.exit(0));
  process.on("SIGTERM", stop);
  process.on("SIGINT", stop);
} catch (error) {
  console.error(`quorvel local cloud: ${error.message}`);
  process.exit(1);
}
