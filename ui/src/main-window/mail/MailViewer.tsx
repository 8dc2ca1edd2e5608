import { ArrowLeft, LoaderCircle, Mail, RefreshCw, Search, Settings, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useSheetFocus } from "../../components/useSheetFocus";
import { FormError } from "../../components/FormError";
import {
  accountChoiceLabel,
  emptyListText,
  messageColor,
  MISSING_SOURCE_MAIL,
  syncBannerText,
  taskOfMessage,
  tasksByMail,
} from "../../model/mailViewer";
import type { Category, MailAccount, MailMessage, TaskItem } from "../../model/records";
import { logFailure, mailReadError } from "../../shell/failures";
import { errorText } from "../../shell/host";
import { mailCalls } from "./mailApi";
import { MailList } from "./MailList";
import { MailReading } from "./MailReading";
import { onceEvery, useMailRun } from "./useMailRun";
import { useMessageList } from "./useMessageList";
import "../../styles/sheets.css";
import "../../styles/mail.css";

/** During a run the list is loaded again at most once per this. */
const RELOAD_EVERY_MS = 5_000;

export interface InitialMail {
  mailId: string;
  messageId: string;
}

interface MailViewerProps {
  categories: readonly Category[];
  tasks: readonly TaskItem[];
  initialMail?: InitialMail;
  onCreateTask: (message: MailMessage, account: MailAccount | undefined) => void;
  onOpenTask: (task: TaskItem) => void;
  onOpenSettings: () => void;
  onClose: () => void;
}

/** The sheet "Correo": the locally archived mail, searched and filtered, read one message at a time. */
export function MailViewer({ categories, tasks, initialMail, onCreateTask, onOpenTask, onOpenSettings, onClose }: MailViewerProps) {
  const sheetFocus = useSheetFocus<HTMLDivElement>();
  const [accounts, setAccounts] = useState<MailAccount[]>([]);
  const [accountsKnown, setAccountsKnown] = useState(false);
  const [folders, setFolders] = useState<string[]>([]);
  const [accountFilter, setAccountFilter] = useState("");
  const [folderFilter, setFolderFilter] = useState("");
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState<MailMessage | null>(null);
  const [error, setError] = useState("");
  const list = useMessageList({ accountId: accountFilter, folder: folderFilter, query: search });

  const readFailed = (failure: unknown) => setError(mailReadError(failure));
  const reloadFolders = () => void mailCalls.folders().then(setFolders, readFailed);
  const reloadGate = useRef(onceEvery(RELOAD_EVERY_MS));
  const run = useMailRun({
    onUpdated: (updated) => {
      setAccounts(updated);
      reloadFolders();
      list.reload();
    },
    onProgress: () => {
      if (reloadGate.current()) list.reload();
    },
  });

  useEffect(() => {
    mailCalls
      .accounts()
      .then(setAccounts, logFailure("mail_accounts"))
      .finally(() => setAccountsKnown(true));
    reloadFolders();
  }, []);

  useEffect(() => {
    if (!initialMail) return;
    let shown = true;
    mailCalls.message(initialMail.mailId, initialMail.messageId).then(
      (message) => {
        if (!shown) return;
        if (message) setOpen(message);
        else setError(MISSING_SOURCE_MAIL);
      },
      (failure: unknown) => {
        if (shown) readFailed(failure);
      },
    );
    return () => {
      shown = false;
    };
  }, [initialMail?.mailId, initialMail?.messageId]);

  const accountsById = useMemo(() => new Map(accounts.map((account) => [account.id, account])), [accounts]);
  const filedTasks = useMemo(() => tasksByMail(tasks), [tasks]);
  const colorOf = (message: MailMessage) => messageColor(message, accountsById, categories);

  const openRow = (row: MailMessage) => {
    mailCalls.message(row.id).then((message) => setOpen(message ?? row), readFailed);
  };
  const openOriginal = (message: MailMessage) => {
    mailCalls.openOriginal(message.id).catch((failure: unknown) => setError(errorText(failure)));
  };

  return (
    <div className="sheet-backdrop" ref={sheetFocus}>
      <section className="sheet wide mail-sheet">
        <div className="sheet-head">
          {open && (
            <button type="button" className="icon-button" title="Volver" aria-label="Volver" onClick={() => setOpen(null)}>
              <ArrowLeft size={18} />
            </button>
          )}
          <h2>Correo</h2>
          {!open && accounts.length > 0 && (
            <button
              type="button"
              className="icon-button"
              title="Sincronizar ahora"
              aria-label="Sincronizar ahora"
              disabled={run.syncing}
              onClick={run.startSync}
            >
              <RefreshCw size={16} className={run.syncing ? "spin" : undefined} />
            </button>
          )}
          <button type="button" className="icon-button" title="Cerrar" aria-label="Cerrar" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        {open ? (
          <MailReading
            message={open}
            account={accountsById.get(open.accountId)}
            color={colorOf(open)}
            task={taskOfMessage(filedTasks, open)}
            error={error}
            onOpenOriginal={() => openOriginal(open)}
            onCreateTask={() => onCreateTask(open, accountsById.get(open.accountId))}
            onOpenTask={onOpenTask}
          />
        ) : !accountsKnown ? (
          <div className="mail-empty">
            <LoaderCircle size={22} className="spin" />
          </div>
        ) : accounts.length === 0 ? (
          <div className="mail-empty">
            <Mail size={28} />
            <b>Conecta tus correos</b>
            <p>
              Añade tus cuentas en Configuración: la app descargará y guardará todo tu correo e invitaciones, sin depender
              de Outlook.
            </p>
            <button type="button" className="primary" onClick={onOpenSettings}>
              <Settings size={16} /> Ir a Configuración
            </button>
          </div>
        ) : (
          <>
            {run.syncing && (
              <div className="mail-sync-banner">
                <LoaderCircle size={14} className="spin" /> {syncBannerText(run.latest, accounts)}
              </div>
            )}
            {/* The list says itself that it could not be read when it has nothing else to show. */}
            <FormError text={list.messages.length > 0 ? error || list.error : error === list.error ? "" : error} />
            <div className="mail-toolbar">
              <label className="mail-search">
                <Search size={15} />
                <input type="search" placeholder="Buscar remitente, asunto…" value={search} onChange={(event) => setSearch(event.target.value)} />
              </label>
              <div className="mail-filters">
                <select title="Cuenta" value={accountFilter} onChange={(event) => setAccountFilter(event.target.value)}>
                  <option value="">Todas las cuentas</option>
                  {accounts.map((account) => (
                    <option key={account.id} value={account.id}>
                      {accountChoiceLabel(account)}
                    </option>
                  ))}
                </select>
                <select title="Carpeta" value={folderFilter} onChange={(event) => setFolderFilter(event.target.value)}>
                  <option value="">Todas las carpetas</option>
                  {folders.map((folder) => (
                    <option key={folder} value={folder}>
                      {folder}
                    </option>
                  ))}
                </select>
              </div>
            </div>
            <MailList
              list={list}
              emptyText={list.error || emptyListText(search, run.syncing)}
              taskOf={(message) => taskOfMessage(filedTasks, message)}
              colorOf={colorOf}
              onOpen={openRow}
            />
          </>
        )}
      </section>
    </div>
  );
}
