import { Mail, Plus, RefreshCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { ServerMailAccount } from "../../cloud/client";
import { FormError } from "../../components/FormError";
import {
  accountFromConfig,
  categoryName,
  configsFromElsewhere,
  domainSummary,
  newMailAccount,
  PASSWORD_NEEDED,
  removeQuestion,
  serverRemoveQuestion,
} from "../../model/mailAccounts";
import type { Category, MailAccount, MailAccountConfig, MailStats, OutlookImportSummary } from "../../model/records";
import { accountKey } from "../../model/syncRecords";
import { errorText } from "../../shell/host";
import type { ServerMail } from "../cloud/mainCloud";
import { announceAccountsChanged, mailCalls } from "./mailApi";
import { MailAccountForm } from "./MailAccountForm";
import { MailAccountRow } from "./MailAccountRow";
import { OutlookImport } from "./OutlookImport";
import { ServerMailForm, ServerMailRow } from "./ServerMailRow";
import { onceEvery, useMailRun } from "./useMailRun";
import "../../styles/mail.css";

/** Statistics count the whole store and measure the archive: during a run, at most once per this. */
const STATS_EVERY_MS = 3_000;
/** How often the cloud service's list of the accounts it reads is fetched again. */
const SERVER_LIST_EVERY_MS = 60_000;

interface MailAccountsPanelProps {
  categories: readonly Category[];
  /** The cloud service's accounts, while signed in. */
  serverMail: ServerMail | null;
  /** The account settings of all the user's devices. */
  cloudAccounts?: readonly MailAccountConfig[];
}

/** The block "Cuentas de correo" of the settings: the IMAP accounts the back end keeps in step. */
export function MailAccountsPanel({ categories, serverMail, cloudAccounts = [] }: MailAccountsPanelProps) {
  const [accounts, setAccounts] = useState<MailAccount[]>([]);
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
    mailCalls.stats().then((list) => setStats(Object.fromEntries(list.map((entry) => [entry.accountId, entry]))), () => {});
  };
  const reloadAccounts = () => mailCalls.accounts().then(setAccounts);
  const statsGate = useRef(onceEvery(STATS_EVERY_MS));
  const run = useMailRun({
    onUpdated: (list) => {
      setAccounts(list);
      refreshStats();
    },
    onProgress: () => {
      if (statsGate.current()) refreshStats();
    },
  });

  useEffect(() => {
    reloadAccounts().catch(() => {});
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
  const elsewhere = configsFromElsewhere(cloudAccounts, accounts);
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
      await reloadAccounts().catch(() => {});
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
    reloadAccounts().catch(() => {});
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
    reloadAccounts().catch(() => {});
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

  const formOpen = editing !== null;
  const shown = accounts.filter((account) => account.id !== editing?.id);
  return (
    <section className="mail-settings">
      <div className="mail-settings-head">
        <span className="mail-settings-title">
          <Mail size={15} /> Cuentas de correo
        </span>
        {accounts.length > 0 && (
          <button type="button" className="ghost-btn" title="Sincronizar ahora" disabled={run.syncing} onClick={run.startSync}>
            <RefreshCw size={14} className={run.syncing ? "spin" : undefined} />
            {run.syncing ? "Sincronizando…" : "Sincronizar"}
          </button>
        )}
      </div>
      <p className="mail-settings-hint">
        Se descarga y guarda en esta PC todo el historial de todas las carpetas (como POP3): aunque se borre del servidor,
        aquí se conserva. Las invitaciones se vuelven reuniones con alarma. La contraseña se guarda cifrada en el llavero del sistema.
      </p>
      {shown.map((account) => (
        <MailAccountRow
          key={account.id}
          account={account}
          stats={stats[account.id]}
          progress={run.progress[account.id]}
          categories={categories}
          server={
            serverMail && (
              <>
                <ServerMailRow
                  server={twinOf(account)}
                  onEnable={() => setServerFormFor(account.id)}
                  onToggle={toggleServer}
                  onRemove={removeServer}
                />
                {serverFormFor === account.id && (
                  <ServerMailForm email={account.email} onSubmit={(typed) => enableOnServer(account, typed)} onCancel={() => setServerFormFor(null)} />
                )}
              </>
            )
          }
          onCategory={(category) => void saveRow(account, { category })}
          onEnabled={(enabled) => void saveRow(account, { enabled })}
          onEdit={() => openForm({ ...account })}
          onRemove={() => void remove(account)}
        />
      ))}
      {!formOpen && elsewhere.length > 0 && (
        <div className="mail-elsewhere">
          <p className="mail-settings-hint">
            Configuradas en tus otros equipos. Para descargar su correo también aquí, conéctalas con su contraseña (por
            seguridad, las contraseñas no viajan por la nube). Sus reuniones ya te llegan por la nube aunque no lo hagas.
          </p>
          {elsewhere.map((config) => (
            <div key={accountKey(config)} className="mail-account elsewhere">
              <div className="mail-account-main">
                <b>{config.email}</b>
                <span className="mail-account-stats">
                  {config.host}:{config.port} · {categoryName(categories, config.category)}
                </span>
                {serverMail && twinOf(config) && (
                  <ServerMailRow server={twinOf(config)} onEnable={() => {}} onToggle={toggleServer} onRemove={removeServer} />
                )}
              </div>
              <button type="button" className="ghost-btn" onClick={() => openForm(accountFromConfig(config))}>
                <Plus size={14} /> Conectar aquí
              </button>
            </div>
          ))}
        </div>
      )}
      {editing ? (
        <MailAccountForm
          account={editing}
          isNew={isNew}
          password={password}
          busy={formBusy}
          error={error}
          categories={categories}
          onChange={setEditing}
          onPassword={setPassword}
          onSubmit={() => void save()}
          onCancel={() => setEditing(null)}
        />
      ) : (
        <>
          <FormError text={error} />
          <button type="button" className="ghost-btn" onClick={() => openForm(newMailAccount(categories[0]?.id ?? ""))}>
            <Plus size={15} /> Añadir cuenta de correo
          </button>
        </>
      )}
      {!formOpen && accounts.length > 0 && (
        <>
          <OutlookImport busy={importBusy} result={importResult} onImport={() => void importOutlook()} />
          <p className="mail-settings-hint">{domainSummary(accounts, categories)}</p>
        </>
      )}
    </section>
  );
}
