import type { SyncRecord } from "../model/syncRecord";
import {
  CloudError,
  cloudErrorFrom,
  OFFLINE_MESSAGE,
  SessionExpired,
  UNREACHABLE_MESSAGE,
  VerificationRequired,
} from "./errors";
import type { RefreshTokenStore } from "./refreshToken";
import { serverRefusal } from "./server";

// The client of the cloud service: its REST interface under /api and the hub's address. It keeps
// the short-lived access token in memory and the refresh token in the given store, refreshes the
// access token when it is missing or near its expiry (one refresh at a time, shared by every
// caller), and turns every error answer into a CloudError with a Spanish message. A request that
// has not been answered in full within its time-out fails as a server out of reach does.

export const TERMS_VERSION = "2026-10-01";
export const DEVICE_NAME = "Quorvel (PC)";
/** An access token this close to its expiry is refreshed first. */
export const REFRESH_MARGIN_MS = 60_000;
export const PULL_PAGE = 500;
/** Time a request may take, from sending it to the end of its answer. */
export const REQUEST_TIMEOUT_MS = 20_000;

export interface CloudUser {
  id: string;
  email: string;
  displayName: string;
}

interface TokenResponse {
  accessToken: string;
  accessExpiresAt: string;
  refreshToken: string;
  user: CloudUser;
}

export interface PullResponse {
  items: SyncRecord[];
  cursor: number;
  hasMore: boolean;
}

export interface PushResponse {
  rejected: SyncRecord[];
}

export interface ServerMailAccount {
  id: string;
  email: string;
  enabled: boolean;
  lastError: string;
  lastSyncAt: string;
  category: string;
}

export interface NewServerMailAccount {
  email: string;
  host: string;
  port: number;
  username: string;
  password: string;
  category: string;
}

export type ServerMailAccountChange = { enabled: boolean } | { category: string };

export interface ClientOptions {
  tokens: RefreshTokenStore;
  fetch?: typeof fetch;
  now?: () => number;
  /** The time-out of each request (REQUEST_TIMEOUT_MS by default). */
  timeoutMs?: number;
}

type Body = Record<string, unknown>;

function readJson(text: string, status: number): unknown {
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new CloudError(error instanceof Error ? error.message : String(error), status);
  }
}

export class CloudClient {
  readonly baseUrl: string;
  private access: { token: string; expiresAt: number } | null = null;
  private refreshing: Promise<string> | null = null;
  private readonly tokens: RefreshTokenStore;
  private readonly fetcher: () => typeof fetch;
  private readonly now: () => number;
  private readonly timeoutMs: number;

  constructor(baseUrl: string, options: ClientOptions) {
    this.baseUrl = baseUrl;
    this.tokens = options.tokens;
    this.fetcher = () => options.fetch ?? globalThis.fetch.bind(globalThis);
    this.now = options.now ?? Date.now;
    this.timeoutMs = options.timeoutMs ?? REQUEST_TIMEOUT_MS;
  }

  private url(path: string): string {
    return this.baseUrl.replace(/\/+$/, "") + path;
  }

  get hubUrl(): string {
    return this.url("/hubs/sync");
  }

  /**
   * Sends one request; a server that cannot be reached, does not answer in full within the
   * time-out, or whose address may not be used fails with `unreachable` as the message.
   */
  private async send(method: string, path: string, body: Body | undefined, token: string | null, unreachable: string) {
    const refusal = serverRefusal(this.baseUrl.trim());
    if (refusal) throw new CloudError(refusal, 0);
    const headers: Record<string, string> = {};
    if (token !== null) headers.authorization = `Bearer ${token}`;
    if (body !== undefined) headers["content-type"] = "application/json";
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), this.timeoutMs);
    try {
      const response = await this.fetcher()(this.url(path), {
        method,
        headers,
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: abort.signal,
      });
      return { status: response.status, ok: response.ok, text: await response.text() };
    } catch {
      throw new CloudError(unreachable, 0);
    } finally {
      clearTimeout(timer);
    }
  }

  async hasSession(): Promise<boolean> {
    return Boolean(await this.tokens.read());
  }

  /** The current access token, refreshed first when there is none or it is near its expiry. */
  async accessToken(): Promise<string> {
    const access = this.access;
    // An expiry that could not be read never counts as near: the token is used until a 401.
    if (access && !(access.expiresAt - this.now() < REFRESH_MARGIN_MS)) return access.token;
    return this.refresh();
  }

  private refresh(): Promise<string> {
    if (this.refreshing) return this.refreshing;
    const run = this.runRefresh();
    this.refreshing = run;
    const clear = () => {
      if (this.refreshing === run) this.refreshing = null;
    };
    run.then(clear, clear);
    return run;
  }

  private async runRefresh(): Promise<string> {
    const refreshToken = await this.tokens.read();
    if (!refreshToken) throw new SessionExpired();
    const answer = await this.send("POST", "/api/auth/refresh", { refreshToken }, null, OFFLINE_MESSAGE);
    if (answer.status === 401) {
      this.access = null;
      await this.tokens.write(null);
      throw new SessionExpired();
    }
    if (!answer.ok) throw cloudErrorFrom(answer.status, answer.text);
    const tokens = readJson(answer.text, answer.status) as TokenResponse;
    await this.store(tokens);
    return tokens.accessToken;
  }

  private async store(tokens: TokenResponse): Promise<void> {
    this.access = { token: tokens.accessToken, expiresAt: Date.parse(tokens.accessExpiresAt) };
    await this.tokens.write(tokens.refreshToken);
  }

  /** An authorised request; a 401 is repeated once with a fresh token. Answers null for no content. */
  private async request<T>(method: string, path: string, body?: Body): Promise<T | null> {
    for (let attempt = 0; ; attempt++) {
      const token = await this.accessToken();
      const answer = await this.send(method, path, body, token, OFFLINE_MESSAGE);
      if (answer.status === 401 && attempt === 0) {
        this.access = null;
        continue;
      }
      if (!answer.ok) throw cloudErrorFrom(answer.status, answer.text);
      // A success without content is no value, whatever its status.
      if (answer.status === 204 || answer.text.trim() === "") return null;
      return readJson(answer.text, answer.status) as T;
    }
  }

  /** A sign-in request: stores the tokens of the answer and returns its user. */
  private async authenticate(path: string, body: Body): Promise<CloudUser> {
    const email = typeof body.email === "string" ? body.email : "";
    const answer = await this.send("POST", path, body, null, UNREACHABLE_MESSAGE);
    if (answer.status === 202) throw new VerificationRequired(email);
    if (!answer.ok) {
      const error = cloudErrorFrom(answer.status, answer.text);
      if (error.code === "email_not_confirmed") throw new VerificationRequired(email, error.message, error.code);
      throw error;
    }
    const tokens = readJson(answer.text, answer.status) as TokenResponse;
    await this.store(tokens);
    return tokens.user;
  }

  /** A request without a token whose answer is not read. */
  private async anonymous(path: string, body: Body): Promise<void> {
    const answer = await this.send("POST", path, body, null, UNREACHABLE_MESSAGE);
    if (!answer.ok) throw cloudErrorFrom(answer.status, answer.text);
  }

  login(email: string, password: string): Promise<CloudUser> {
    return this.authenticate("/api/auth/login", { email, password, deviceName: DEVICE_NAME });
  }

  register(email: string, password: string, displayName: string): Promise<CloudUser> {
    return this.authenticate("/api/auth/register", {
      email,
      password,
      displayName,
      deviceName: DEVICE_NAME,
      acceptedTerms: TERMS_VERSION,
    });
  }

  verifyEmail(email: string, code: string): Promise<CloudUser> {
    return this.authenticate("/api/auth/verify-email", { email, code, deviceName: DEVICE_NAME });
  }

  resendCode(email: string): Promise<void> {
    return this.anonymous("/api/auth/resend-code", { email });
  }

  forgotPassword(email: string): Promise<void> {
    return this.anonymous("/api/auth/forgot-password", { email });
  }

  resetPassword(email: string, code: string, newPassword: string): Promise<void> {
    return this.anonymous("/api/auth/reset-password", { email, code, newPassword });
  }

  /** Ends the session here first; the server is told afterwards, and whatever it answers is ignored. */
  async logout(): Promise<void> {
    const refreshToken = await this.tokens.read();
    this.access = null;
    await this.tokens.write(null);
    if (!refreshToken) return;
    try {
      await this.send("POST", "/api/auth/logout", { refreshToken }, null, OFFLINE_MESSAGE);
    } catch {
      // The local tokens are gone already.
    }
  }

  async changePassword(currentPassword: string, newPassword: string): Promise<void> {
    await this.request("POST", "/api/me/password", { currentPassword, newPassword });
  }

  /** Deletes the account; only then are both tokens dropped. */
  async deleteAccount(password: string): Promise<void> {
    await this.request("DELETE", "/api/me", { password });
    this.access = null;
    await this.tokens.write(null);
  }

  async pull(cursor: number): Promise<PullResponse> {
    const answer = await this.request<PullResponse>("GET", `/api/sync/pull?since=${cursor}&limit=${PULL_PAGE}`);
    return answer ?? { items: [], cursor, hasMore: false };
  }

  async push(deviceId: string, items: SyncRecord[]): Promise<PushResponse> {
    const answer = await this.request<PushResponse>("POST", "/api/sync/push", { deviceId, items });
    return { rejected: Array.isArray(answer?.rejected) ? answer.rejected : [] };
  }

  async mailAccounts(): Promise<ServerMailAccount[]> {
    return (await this.request<ServerMailAccount[]>("GET", "/api/mail-accounts")) ?? [];
  }

  async addMailAccount(account: NewServerMailAccount): Promise<void> {
    const { email, host, port, username, password, category } = account;
    await this.request("POST", "/api/mail-accounts", { email, host, port, username, password, category });
  }

  async updateMailAccount(id: string, changes: ServerMailAccountChange): Promise<void> {
    await this.request("PATCH", `/api/mail-accounts/${encodeURIComponent(id)}`, changes);
  }

  async removeMailAccount(id: string): Promise<void> {
    await this.request("DELETE", `/api/mail-accounts/${encodeURIComponent(id)}`);
  }
}
