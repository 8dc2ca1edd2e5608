import { Mail, Plus, RefreshCw } from "lucide-react";
import { FormError } from "../../components/FormError";
import { accountFromConfig, categoryName, domainSummary, newMailAccount } from "../../model/mailAccounts";
import type { Category, MailAccountConfig } from "../../model/records";
import { accountKey } from "../../model/syncRecords";
import type { ServerMail } from "../cloud/mainCloud";
import { MailAccountForm } from "./MailAccountForm";
import { MailAccountRow } from "./MailAccountRow";
import { OutlookImport } from "./OutlookImport";
import { ServerMailForm, ServerMailRow } from "./ServerMailRow";
import { useMailAccounts } from "./useMailAccounts";
import "../../styles/mail.css";

interface MailAccountsPanelProps {
  categories: readonly Category[];
  /** The cloud service's accounts, while signed in. */
  serverMail: ServerMail | null;
  /** The account settings of all the user's devices. */
  cloudAccounts?: readonly MailAccountConfig[];
}

/** The block "Cuentas de correo" of the settings: the IMAP accounts the back end keeps in step. */
export function MailAccountsPanel({ categories, serverMail, cloudAccounts = [] }: MailAccountsPanelProps) {
  const panel = useMailAccounts(serverMail, cloudAccounts);
  const formOpen = panel.editing !== null;
  const shown = panel.accounts.filter((account) => account.id !== panel.editing?.id);
  return (
    <section className="mail-settings">
      <div className="mail-settings-head">
        <span className="mail-settings-title">
          <Mail size={15} /> Cuentas de correo
        </span>
        {panel.accounts.length > 0 && (
          <button type="button" className="ghost-btn" title="Sincronizar ahora" disabled={panel.run.syncing} onClick={panel.run.startSync}>
            <RefreshCw size={14} className={panel.run.syncing ? "spin" : undefined} />
            {panel.run.syncing ? "Sincronizando…" : "Sincronizar"}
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
          stats={panel.stats[account.id]}
          progress={panel.run.progress[account.id]}
          categories={categories}
          server={
            serverMail && (
              <>
                <ServerMailRow
                  server={panel.twinOf(account)}
                  onEnable={() => panel.setServerFormFor(account.id)}
                  onToggle={panel.toggleServer}
                  onRemove={panel.removeServer}
                />
                {panel.serverFormFor === account.id && (
                  <ServerMailForm email={account.email} onSubmit={(typed) => panel.enableOnServer(account, typed)} onCancel={() => panel.setServerFormFor(null)} />
                )}
              </>
            )
          }
          onCategory={(category) => void panel.saveRow(account, { category })}
          onEnabled={(enabled) => void panel.saveRow(account, { enabled })}
          onEdit={() => panel.openForm({ ...account })}
          onRemove={() => void panel.remove(account)}
        />
      ))}
      {!formOpen && panel.elsewhere.length > 0 && (
        <div className="mail-elsewhere">
          <p className="mail-settings-hint">
            Configuradas en tus otros equipos. Para descargar su correo también aquí, conéctalas con su contraseña (por
            seguridad, las contraseñas no viajan por la nube). Sus reuniones ya te llegan por la nube aunque no lo hagas.
          </p>
          {panel.elsewhere.map((config) => (
            <div key={accountKey(config)} className="mail-account elsewhere">
              <div className="mail-account-main">
                <b>{config.email}</b>
                <span className="mail-account-stats">
                  {config.host}:{config.port} · {categoryName(categories, config.category)}
                </span>
                {serverMail && panel.twinOf(config) && (
                  <ServerMailRow server={panel.twinOf(config)} onEnable={() => {}} onToggle={panel.toggleServer} onRemove={panel.removeServer} />
                )}
              </div>
              <button type="button" className="ghost-btn" onClick={() => panel.openForm(accountFromConfig(config))}>
                <Plus size={14} /> Conectar aquí
              </button>
            </div>
          ))}
        </div>
      )}
      {panel.editing ? (
        <MailAccountForm
          account={panel.editing}
          isNew={panel.isNew}
          password={panel.password}
          busy={panel.formBusy}
          error={panel.error}
          categories={categories}
          onChange={panel.setEditing}
          onPassword={panel.setPassword}
          onSubmit={() => void panel.save()}
          onCancel={() => panel.setEditing(null)}
        />
      ) : (
        <>
          <FormError text={panel.error} />
          <button type="button" className="ghost-btn" onClick={() => panel.openForm(newMailAccount(categories[0]?.id ?? ""))}>
            <Plus size={15} /> Añadir cuenta de correo
          </button>
        </>
      )}
      {!formOpen && panel.accounts.length > 0 && (
        <>
          <OutlookImport busy={panel.importBusy} result={panel.importResult} onImport={() => void panel.importOutlook()} />
          <p className="mail-settings-hint">{domainSummary(panel.accounts, categories)}</p>
        </>
      )}
    </section>
  );
}
