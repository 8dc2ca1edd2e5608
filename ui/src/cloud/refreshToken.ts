import { invoke } from "../shell/host";

/** Where the client keeps its refresh token. */
export interface RefreshTokenStore {
  read(): Promise<string | null>;
  /** Stores a non-empty value; an empty or missing one deletes the stored token. */
  write(value: string | null | undefined): Promise<void>;
}

const KEY = "refresh-token";

/** The refresh token in the back end's credential store; a command's failure rejects with its text. */
export const backendRefreshTokens: RefreshTokenStore = {
  read: () => invoke("cloud_secret_get", { key: KEY }),
  write: async (value) => {
    if (value) await invoke("cloud_secret_set", { key: KEY, value });
    else await invoke("cloud_secret_delete", { key: KEY });
  },
};
