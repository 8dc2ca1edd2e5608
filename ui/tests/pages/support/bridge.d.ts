// What the test bridge adds to a page's window.
interface BridgeMessage {
  cmd: string;
  args: Record<string, unknown>;
}

interface Window {
  __bridgeLog: BridgeMessage[];
  __bridgeReplies: Record<string, unknown>;
}
