// The real-time hub at /hubs/sync: the SignalR JSON hub protocol over WebSocket. A client first
// negotiates (an authorised POST that hands out a connection token), then opens the socket with that
// token and its access token, sends the handshake and gets "{}" back. Afterwards the server sends
// pings and the "changes" invocation; messages end with the record separator 0x1E.
import { randomBytes } from "node:crypto";
import { WebSocketServer } from "ws";

const SEPARATOR = "\x1e";
/**
 * The most a client's message may hold before its separator: a client sends only the handshake,
 * pings and its close, so a socket that sends more without one is closed instead of being kept.
 */
export const MAX_HUB_MESSAGE = 64 * 1024;
const frame = (message) => JSON.stringify(message) + SEPARATOR;

export class Hub {
  /** `accessOf(token)` answers the user and session of a valid access token, or none. */
  constructor({ settings, accessOf, log }) {
    this.settings = settings;
    this.accessOf = accessOf;
    this.log = log;
    this.sockets = new WebSocketServer({ noServer: true, maxPayload: MAX_HUB_MESSAGE });
    /** connection token → user id, from negotiate until the socket opens */
    this.pending = new Map();
    /** open connections before the handshake, and after it: { socket, userId, session, timer } */
    this.opening = new Set();
    this.connections = new Set();
  }

  negotiate(user) {
    const connectionToken = randomBytes(16).toString("base64url");
    this.pending.set(connectionToken, user.id);
    setTimeout(() => this.pending.delete(connectionToken), 60_000).unref();
    return {
      negotiateVersion: 1,
      connectionId: randomBytes(16).toString("base64url"),
      connectionToken,
      availableTransports: [{ transport: "WebSockets", transferFormats: ["Text", "Binary"] }],
    };
  }

  /** Takes the socket of an upgrade request to /hubs/sync, or refuses it. */
  upgrade(request, socket, head, url) {
    const refuse = (status, text) => {
      socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    const header = request.headers.authorization ?? "";
    const token = url.searchParams.get("access_token") ?? (header.startsWith("Bearer ") ? header.slice(7) : "");
    const access = this.accessOf(token);
    if (!access) return refuse(401, "Unauthorized");
    const id = url.searchParams.get("id") ?? "";
    if (this.pending.get(id) !== access.user.id) return refuse(404, "Not Found");
    this.pending.delete(id);
    this.sockets.handleUpgrade(request, socket, head, (ws) => this.accept(ws, access.user.id, access.session));
  }

  accept(socket, userId, session) {
    const connection = { socket, userId, session, timer: undefined, ready: false };
    this.opening.add(connection);
    let buffer = "";
    socket.on("message", (data) => {
      buffer += data.toString();
      let end;
      while ((end = buffer.indexOf(SEPARATOR)) >= 0) {
        const text = buffer.slice(0, end);
        buffer = buffer.slice(end + 1);
        this.receive(connection, text);
      }
      if (buffer.length > MAX_HUB_MESSAGE) {
        buffer = "";
        socket.close(1009, "Mensaje demasiado grande");
        this.forget(connection);
      }
    });
    socket.on("close", () => this.forget(connection));
    socket.on("error", () => this.forget(connection));
  }

  receive(connection, text) {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      connection.socket.terminate();
      return;
    }
    if (!connection.ready) {
      if (message.protocol !== "json" || message.version !== 1) {
        connection.socket.send(frame({ error: `Protocolo no admitido: ${message.protocol}` }));
        connection.socket.close();
        return;
      }
      connection.ready = true;
      connection.socket.send(frame({}));
      connection.timer = setInterval(() => connection.socket.send(frame({ type: 6 })), this.settings.pingIntervalMs);
      this.opening.delete(connection);
      this.connections.add(connection);
      return;
    }
    if (message.type === 7) connection.socket.close();
    else if ((message.type === 1 || message.type === 4) && message.invocationId) {
      connection.socket.send(frame({ type: 3, invocationId: message.invocationId, error: "El método no existe." }));
    }
  }

  forget(connection) {
    clearInterval(connection.timer);
    this.opening.delete(connection);
    this.connections.delete(connection);
  }

  /** Tells every connection of the user that `deviceId` pushed and the cursor is now `cursor`. */
  changes(userId, deviceId, cursor) {
    for (const connection of this.connections) {
      if (connection.userId === userId) {
        connection.socket.send(frame({ type: 1, target: "changes", arguments: [{ deviceId, cursor }] }));
      }
    }
  }

  count(userId) {
    return [...this.connections].filter((connection) => userId === undefined || connection.userId === userId).length;
  }

  /**
   * Ends the connections of a user (or all), of the sessions that `sessions(session)` names (all
   * by default): "close" sends the protocol's close message first, with `allowReconnect`; "drop"
   * cuts the socket without a word.
   */
  close(userId, { mode = "close", allowReconnect = false, sessions = () => true } = {}) {
    let ended = 0;
    for (const connection of [...this.opening, ...this.connections]) {
      if (userId !== undefined && connection.userId !== userId) continue;
      if (!sessions(connection.session)) continue;
      if (mode === "drop" || !connection.ready) connection.socket.terminate();
      else {
        connection.socket.send(frame({ type: 7, error: "Conexión cerrada por el servidor.", allowReconnect }));
        connection.socket.close(1000);
      }
      this.forget(connection);
      ended += 1;
    }
    return ended;
  }

  shutdown() {
    for (const connection of [...this.opening, ...this.connections]) {
      connection.socket.terminate();
      this.forget(connection);
    }
    this.sockets.close();
  }
}
