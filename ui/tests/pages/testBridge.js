// Plays the desktop host inside a page: the window label, the command handler with canned replies
// and a log of every message, and events that reach every page of the browser (the sender too)
// through a BroadcastChannel. Runs as an init script, before the page's own scripts; it also counts
// the page's loads in local storage ("test.loads.<label>").
function installTestBridge({ label, replies }) {
  const loadsKey = `test.loads.${label}`;
  localStorage.setItem(loadsKey, String(Number(localStorage.getItem(loadsKey) ?? "0") + 1));

  const channel = new BroadcastChannel("quorvel-test-events");
  const deliver = (event, payload) => window.__quorvelReceive?.(event, payload);
  channel.onmessage = (message) => deliver(message.data.event, message.data.payload);

  window.__QUORVEL_LABEL__ = label;
  window.__bridgeLog = [];
  window.webkit = {
    messageHandlers: {
      quorvel: {
        postMessage(message) {
          window.__bridgeLog.push(message);
          if (message.cmd === "plugin:emit") {
            const { event, payload } = message.args;
            channel.postMessage({ event, payload });
            setTimeout(() => deliver(event, payload));
            return Promise.resolve(null);
          }
          if (Object.hasOwn(replies, message.cmd)) return Promise.resolve(replies[message.cmd]);
          return Promise.reject(new Error(`Command ${message.cmd} not found`));
        },
      },
    },
  };
}
