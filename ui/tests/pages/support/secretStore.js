// Plays the back end's credential store for the cloud refresh token inside a page, after the test
// bridge is installed: cloud_secret_get, _set and _delete work on local storage ("test.secret.<key>"),
// so every page of the origin shares one store, as the windows share the desktop's.
function installSecretStore() {
  const handler = window.webkit.messageHandlers.quorvel;
  const forward = handler.postMessage.bind(handler);
  handler.postMessage = (message) => {
    const slot = `test.secret.${message.args?.key}`;
    switch (message.cmd) {
      case "cloud_secret_get":
        window.__bridgeLog.push(message);
        return Promise.resolve(localStorage.getItem(slot));
      case "cloud_secret_set":
        window.__bridgeLog.push(message);
        localStorage.setItem(slot, message.args.value);
        return Promise.resolve(null);
      case "cloud_secret_delete":
        window.__bridgeLog.push(message);
        localStorage.removeItem(slot);
        return Promise.resolve(null);
      default:
        return forward(message);
    }
  };
}
