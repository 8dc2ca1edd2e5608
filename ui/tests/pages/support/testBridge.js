// Plays the desktop host inside a page: the window label, the command handler with canned replies
// and a log of every message, and events that reach every page of the browser (the sender too)
// through a BroadcastChannel. Loaded by a classic script before the page's own scripts; it takes its
// settings from the page address (?bridge=<JSON of {label, replies}>) and counts the page's loads in
// local storage ("test.loads.<label>"). A reply given as {"$error": text} rejects with that text.
// A test may also put a function into window.__bridgeReplies from inside the page (see below).
(function installTestBridge() {
  const config = JSON.parse(new URLSearchParams(location.search).get("bridge") ?? "null");
  if (!config) return;
  const { label, replies } = config;
  const loadsKey = `test.loads.${label}`;
  localStorage.setItem(loadsKey, String(Number(localStorage.getItem(loadsKey) ?? "0") + 1));

  const channel = new BroadcastChannel("quorvel-test-events");
  const deliver = (event, payload) => window.__quorvelReceive?.(event, payload);
  channel.onmessage = (message) => deliver(message.data.event, message.data.payload);

  window.__QUORVEL_LABEL__ = label;
  window.__bridgeLog = [];
  window.__bridgeReplies = { ...replies };
  window.webkit = {
    messageHandlers: {
      quorvel: {
        postMessage(message) {
          window.__bridgeLog.push(JSON.parse(JSON.stringify(message)));
          if (message.cmd === "plugin:emit") {
            const { event, payload } = message.args;
            channel.postMessage({ event, payload });
            setTimeout(() => deliver(event, payload));
            return Promise.resolve(null);
          }
          const table = window.__bridgeReplies;
          if (Object.hasOwn(table, message.cmd)) {
            const reply = table[message.cmd];
            // A test that needs an answer made from the arguments, or one that comes later, sets a
            // function in the page: its result (or the promise it returns) is the answer.
            if (typeof reply === "function") return Promise.resolve().then(() => reply(message.args));
            if (reply && typeof reply === "object" && "$error" in reply) return Promise.reject(new Error(reply.$error));
            return Promise.resolve(reply);
          }
          return Promise.reject(new Error(`Command ${message.cmd} not found`));
        },
      },
    },
  };
})();
