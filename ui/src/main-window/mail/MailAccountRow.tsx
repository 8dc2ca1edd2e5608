import { CircleAlert, CircleCheck, LoaderCircle, Pencil, Trash2 } from "lucide-react";
import type { ReactNode } from "react";
import { accountStatus, statsLine } from "../../model/mailAccounts";
import type { Category, MailAccount, MailProgress, MailStats } from "../../model/records";

interface MailAccountRowProps {
  account: MailAccount;
  stats: MailStats | undefined;
  progress: MailProgress | undefined;
  categories: readonly Category[];
  /** The 24/7 line and form, while signed in. */
  server?: ReactNode;
  onCategory: (category: string) => void;
  onEnabled: (enabled: boolean) => void;
  onEdit: () => void;
  onRemove: () => void;
}

const STATUS_ICONS = {
  progress: <LoaderCircle size={13} className="spin" />,
  error: <CircleAlert size={13} />,
  synced: <CircleCheck size={13} />,
  pending: null,
};

/** One configured account: its address, figures and state, its category and switch, edit and remove. */
export function MailAccountRow({ account, stats, progress, categories, server, onCategory, onEnabled, onEdit, onRemove }: MailAccountRowProps) {
  const status = accountStatus(account, progress);
  return (
    <div className={`mail-account${account.enabled ? "" : " disabled"}`} data-account={account.id}>
      <div className="mail-account-main">
        <b title={account.email}>{account.email}</b>
        {stats && <span className="mail-account-stats">{statsLine(stats)}</span>}
        <span className={`mail-account-status${status.kind === "error" ? " error" : ""}`} title={status.text}>
          {STATUS_ICONS[status.kind]}
          <span className="mail-status-text">{status.text}</span>
        </span>
        {server}
      </div>
      <select title="Categoría de esta cuenta" value={account.category} onChange={(event) => onCategory(event.target.value)}>
        {categories.map((category) => (
          <option key={category.id} value={category.id}>
            {category.name}
          </option>
        ))}
      </select>
      <input
        type="checkbox"
        title={account.enabled ? "Sincronización activa" : "Pausada"}
        checked={account.enabled}
        onChange={(event) => onEnabled(event.target.checked)}
      />
      <button type="button" className="icon-button" title="Editar" aria-label="Editar" onClick={onEdit}>
        <Pencil size={14} />
      </button>
      <button type="button" className="icon-button" title="Quitar cuenta" aria-label="Quitar cuenta" onClick={onRemove}>
        <Trash2 size={14} />
      </button>
    </div>
  );
}
