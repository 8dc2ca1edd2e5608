import { useEffect, useRef, useState } from "react";
import type { ServerMailAccount } from "../../cloud/client";
import { configsFromElsewhere, PASSWORD_NEEDED, removeQuestion, serverRemoveQuestion } from "../../model/mailAccounts";
import type { MailAccount, MailAccountConfig, MailStats, OutlookImportSummary } from "../../model/records";
import { accountKey } from "../../model/syncRecords";
import { logFailure, mailReadError } from "../../shell/failures";
import { errorText } from "../../shell/host";
import type { ServerMail } from "../cloud/mainCloud";
import { announceAccountsChanged, mailCalls } from "./mailApi";
import { onceEvery, useMailRun } from "./useMailRun";

// What the mail accounts panel shows and does: the accounts and their statistics read from the
// back end, the cloud service's list polled while signed in, the account form's working copy and
// every save, removal and import, with the error text the panel shows.

/** Statistics count the whole store and measure the archive: during a run, at most once per this. */
const STATS_EVERY_MS = 3_000;
/** How often the cloud service's list of the accounts it reads is fetched again. */
const SERVER_LIST_EVERY_MS = 60_000;

/** The mail accounts, the form and the cloud service's accounts; `serverMail` while signed in. */
export function useMailAccounts(serverMail: ServerMail | null, cloudAccounts: readonly MailAccountConfig[]) {
  const [accounts, setAccounts] = useState<MailAccount[]>([]);
  // Whether the back end has listed this computer's accounts yet: until it has, which of the other
  // devices' accounts are not connected here is not known.
  const [listed, setListed] = useState(false);
  const takeAccounts = (list: MailAccount[]) => {
    setAccounts(list);
    setListed(true);
  };
  const [stats, setStats] = useState<Record<string, MailStats>>({});
  const [serverAccounts, setServerAccounts] = useState<Record<string, ServerMailAccount>>({});
  const [serverFormFor, setServerFormFor] = useState<string | null>(null);
  const [editing, setEditing] = useState<MailAccount | null>(null);
  const [password, setPassword] = useState("");
  const [formBusy, setFormBusy] = useState(false);
  const [error, setError] = useState("");
  const [importBusy, setImportBusy] = useState(false);
  const [importResult, setImportResult] = useState<OutlookImportSummary[] | null>(null);

  const refreshStats = () => {
    mailCalls
      .stats()
      .then((list) => setStats(Object.fromEntries(list.map((entry) => [entry.accountId, entry]))), (failure: unknown) => setError(mailReadError(failure)));
  };
  const reloadAccounts = () => mailCalls.accounts().then(takeAccounts);
  const statsGate = useRef(onceEvery(STATS_EVERY_MS));
  const run = useMailRun({
    onUpdated: (list) => {
      takeAccounts(list);
      refreshStats();
    },
    onProgress: () => {
      if (statsGate.current()) refreshStats();
    },
  });

  useEffect(() => {
    reloadAccounts().catch(logFailure("mail_accounts"));
    refreshStats();
  }, []);

  const refreshServer = () => {
    if (!serverMail) return;
    serverMail.list().then(
      (list) => setServerAccounts(Object.fromEntries(list.map((entry) => [entry.email.toLowerCase(), entry]))),
      () => {},
    );
  };
  const latestRefreshServer = useRef(refreshServer);
  latestRefreshServer.current = refreshServer;
  useEffect(() => {
    if (!serverMail) return;
    latestRefreshServer.current();
    const timer = setInterval(() => latestRefreshServer.current(), SERVER_LIST_EVERY_MS);
    return () => clearInterval(timer);
  }, [serverMail]);

  const isNew = editing !== null && !accounts.some((account) => account.id === editing.id);
  const elsewhere = listed ? configsFromElsewhere(cloudAccounts, accounts) : [];
  const twinOf = (account: { email: string }) => serverAccounts[accountKey(account)];

  const openForm = (account: MailAccount) => {
    setEditing(account);
    setPassword("");
    setError("");
  };

  const save = async () => {
    if (!editing) return;
    if (isNew && !password) {
      setError(PASSWORD_NEEDED);
      return;
    }
    setFormBusy(true);
    setError("");
    try {
      await mailCalls.saveAccount(editing, password);
      await reloadAccounts().catch(logFailure("mail_accounts"));
      announceAccountsChanged();
      setEditing(null);
      setPassword("");
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setFormBusy(false);
    }
  };

  /** A row's category or switch: saved at once, without a password; the list read again shows it. */
  const saveRow = async (account: MailAccount, change: Partial<Pick<MailAccount, "category" | "enabled">>) => {
    try {
      await mailCalls.saveAccount({ ...account, ...change }, "");
    } catch (failure) {
      setError(errorText(failure));
      return;
    }
    reloadAccounts().catch(logFailure("mail_accounts"));
    announceAccountsChanged();
    const twin = twinOf(account);
    if (change.category === undefined || !serverMail || !twin || twin.category === change.category) return;
    try {
      await serverMail.update(twin.id, { category: change.category });
      refreshServer();
    } catch (failure) {
      setError(`Error: ${errorText(failure)}`);
    }
  };

  const remove = async (account: MailAccount) => {
    if (!window.confirm(removeQuestion(account.email))) return;
    try {
      await mailCalls.removeAccount(account.id);
    } catch {
      // Nothing was removed: the panel keeps what it shows, and no other device hears of a removal.
      return;
    }
    reloadAccounts().catch(logFailure("mail_accounts"));
    announceAccountsChanged(account.email);
  };

  const serverAction = async (work: () => Promise<void>) => {
    try {
      await work();
      refreshServer();
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  const toggleServer = (server: ServerMailAccount, enabled: boolean) => {
    if (serverMail) void serverAction(() => serverMail.update(server.id, { enabled }));
  };
  const removeServer = (server: ServerMailAccount) => {
    if (!serverMail || !window.confirm(serverRemoveQuestion(server.email))) return;
    void serverAction(() => serverMail.remove(server.id));
  };
  const enableOnServer = async (account: MailAccount, typed: string) => {
    if (!serverMail) return;
    const { email, host, port, username, category } = account;
    await serverMail.add({ email, host, port, username, password: typed, category });
    setServerFormFor(null);
    refreshServer();
  };

  const importOutlook = async () => {
    setImportBusy(true);
    setImportResult(null);
    setError("");
    try {
      setImportResult(await mailCalls.importOutlook());
      refreshStats();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setImportBusy(false);
    }
  };

  return {
    accounts,
    stats,
    run,
    serverFormFor,
    setServerFormFor,
    editing,
    setEditing,
    isNew,
    password,
    setPassword,
    formBusy,
    error,
    importBusy,
    importResult,
    elsewhere,
    twinOf,
    openForm,
    save,
    saveRow,
    remove,
    toggleServer,
    removeServer,
    enableOnServer,
    importOutlook,
  };
}
