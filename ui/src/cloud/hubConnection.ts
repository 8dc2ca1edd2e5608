import { HubConnectionBuilder, LogLevel } from "@microsoft/signalr";
import { REQUEST_TIMEOUT_MS } from "./client";
import { HUB_RECONNECT_DELAYS_MS, type HubConnection, type HubFactory } from "./cloudSync";

/**
 * A SignalR hub connection with the bearer token from the client, its reconnect delays, the
 * client's time-out for its HTTP requests, and no logging.
 */
export const signalRHub: HubFactory = (url, accessToken) => {
  const connection = new HubConnectionBuilder()
    .withUrl(url, { accessTokenFactory: accessToken, timeout: REQUEST_TIMEOUT_MS })
    .withAutomaticReconnect(HUB_RECONNECT_DELAYS_MS)
    .configureLogging(LogLevel.None)
    .build();
  const hub: HubConnection = {
    on: (method, handler) => connection.on(method, handler),
    onreconnected: (handler) => connection.onreconnected(() => handler()),
    onclose: (handler) => connection.onclose(() => handler()),
    start: () => connection.start(),
    stop: () => connection.stop(),
  };
  return hub;
};
