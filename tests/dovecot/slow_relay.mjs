// A TCP relay on 127.0.0.1, on a port the system picks, to a server on 127.0.0.1: what the client
// sends passes at once, what the server sends passes at a limited rate, so that a synchronisation
// run lasts long enough to be watched. TLS passes through untouched.
// Usage: node slow_relay.mjs TARGET_PORT BYTES_PER_SECOND   (prints "listening PORT")
import { connect, createServer } from "node:net";

const [targetPort, rate] = process.argv.slice(2).map(Number);
if (!targetPort || !rate) {
  console.error("usage: node slow_relay.mjs TARGET_PORT BYTES_PER_SECOND");
  process.exit(2);
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const server = createServer((client) => {
  const upstream = connect(targetPort, "127.0.0.1");
  const close = () => {
    client.destroy();
    upstream.destroy();
  };
  client.on("error", close);
  upstream.on("error", close);
  client.pipe(upstream);
  // Each chunk from the server waits its share of the rate before it is passed on, in order.
  let passed = Promise.resolve();
  upstream.on("data", (chunk) => {
    upstream.pause();
    passed = passed.then(async () => {
      await wait((chunk.length * 1000) / rate);
      client.write(chunk);
      upstream.resume();
    });
  });
  upstream.on("end", () => void passed.then(() => client.end()));
  client.on("end", () => upstream.end());
});

server.listen(0, "127.0.0.1", () => console.log(`listening ${server.address().port}`));
