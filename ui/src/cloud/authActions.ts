import { CloudClient, type CloudUser } from "./client";
import { CloudError } from "./errors";
import { adoptUser, type CloudState } from "./cloudState";
import type { RefreshTokenStore } from "./refreshToken";
import { BUILT_IN_SERVER } from "./server";

/** What the sign-in form calls; each fails with a CloudError. */
export interface AuthActions {
  /** The stored server: the form's starting server text. */
  server: string;
  login(email: string, password: string, server: string): Promise<void>;
  register(email: string, password: string, displayName: string, server: string): Promise<void>;
  verifyEmail(email: string, code: string, server: string): Promise<void>;
  resendCode(email: string, server: string): Promise<void>;
  forgotPassword(email: string, server: string): Promise<void>;
  resetPassword(email: string, code: string, newPassword: string, server: string): Promise<void>;
}

/** Any failure as a CloudError: one that is not keeps its text, with status 0. */
function asCloudError(error: unknown): CloudError {
  if (error instanceof CloudError) return error;
  return new CloudError(error instanceof Error ? error.message : String(error), 0);
}

/**
 * The actions of the login window: each makes a fresh client for the typed server (else the
 * stored one, else the built-in one, without surrounding blanks). A sign-in that succeeds adopts
 * the user and then runs `signedIn`.
 */
export function loginActions(
  state: CloudState,
  tokens: RefreshTokenStore,
  signedIn: (user: CloudUser) => Promise<void>,
): AuthActions {
  const serverOf = (typed: string) => (typed.trim() || state.server.trim() || BUILT_IN_SERVER).trim();
  const client = (typed: string) => new CloudClient(serverOf(typed), { tokens });
  const run = async <T>(work: () => Promise<T>): Promise<T> => {
    try {
      return await work();
    } catch (error) {
      throw asCloudError(error);
    }
  };
  const signIn = async (typed: string, operation: (c: CloudClient) => Promise<CloudUser>) => {
    const server = serverOf(typed);
    const user = await run(() => operation(client(server)));
    adoptUser(user, server);
    await run(() => signedIn(user));
  };
  return {
    server: state.server,
    login: (email, password, server) => signIn(server, (c) => c.login(email, password)),
    register: (email, password, name, server) => signIn(server, (c) => c.register(email, password, name)),
    verifyEmail: (email, code, server) => signIn(server, (c) => c.verifyEmail(email, code)),
    resendCode: (email, server) => run(() => client(server).resendCode(email)),
    forgotPassword: (email, server) => run(() => client(server).forgotPassword(email)),
    resetPassword: (email, code, password, server) => run(() => client(server).resetPassword(email, code, password)),
  };
}
