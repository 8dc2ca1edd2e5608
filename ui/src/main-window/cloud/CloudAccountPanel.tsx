import { CircleCheck, KeyRound, LoaderCircle, LogOut, RefreshCw, Trash2 } from "lucide-react";
import { useState, type FormEvent } from "react";
import { STATUS_TEXT, type CloudSyncView } from "../../cloud/cloudSync";
import { Field } from "../../components/Field";
import { FormError } from "../../components/FormError";
import { timeAgo } from "../../model/text";
import "../../styles/cloud.css";

/** What the panel calls on the synchronisation controller. */
export interface CloudAccountActions {
  syncNow(): Promise<void>;
  logout(confirmLoss: (unsent: number) => boolean): Promise<boolean>;
  changePassword(currentPassword: string, newPassword: string): Promise<void>;
  deleteAccount(password: string): Promise<void>;
}

type OpenForm = "none" | "password" | "delete";

const LOGOUT_QUESTION =
  "¿Cerrar sesión?\n\nTus datos siguen guardados en tu cuenta. En este equipo se borrarán hasta que vuelvas a entrar.";
const lossQuestion = (unsent: number) =>
  `No se pudieron subir ${unsent} cambio(s). Si cierras sesión ahora, se perderán en este equipo. ¿Cerrar sesión igualmente?`;

function failureText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

/** The status line: the status text, the time since the last sync when synced, and what is left to send. */
export function statusLine(view: Pick<CloudSyncView, "status" | "lastSync" | "pending">, now: Date = new Date()): string {
  let line = STATUS_TEXT[view.status];
  if (view.status === "synced" && view.lastSync !== null) {
    line += ` · ${timeAgo(view.lastSync, now)}`;
  }
  if (view.pending > 0) line += ` · ${view.pending} cambio(s) por subir`;
  return line;
}

/** The account block of the settings: who is signed in, the sync status, and the account's actions. */
export function CloudAccountPanel({ view, cloud }: { view: CloudSyncView; cloud: CloudAccountActions }) {
  const [open, setOpen] = useState<OpenForm>("none");
  const [current, setCurrent] = useState("");
  const [fresh, setFresh] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");

  if (!view.user) return null;
  const user = view.user;
  const turning = view.status === "syncing" || view.status === "connecting";

  const toggle = (form: Exclude<OpenForm, "none">) => {
    setOpen(open === form ? "none" : form);
    setCurrent("");
    setFresh("");
    setConfirmation("");
    setError("");
    setNotice("");
  };

  const run = async (work: () => Promise<void>, done?: string) => {
    setBusy(true);
    setError("");
    try {
      await work();
      if (done) {
        setNotice(done);
        setOpen("none");
      }
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const changePassword = (event: FormEvent) => {
    event.preventDefault();
    if (busy || !current || !fresh) return;
    void run(() => cloud.changePassword(current, fresh), "Contraseña cambiada.");
  };

  const confirmed = confirmation.trim().toUpperCase() === "ELIMINAR";
  const deleteAccount = (event: FormEvent) => {
    event.preventDefault();
    if (busy || !current || !confirmed) return;
    void run(() => cloud.deleteAccount(current));
  };

  const logout = () => {
    if (!window.confirm(LOGOUT_QUESTION)) return;
    void cloud.logout((unsent) => window.confirm(lossQuestion(unsent)));
  };

  const formError = <FormError text={error} />;

  return (
    <section className="cloud-account">
      <div className="cloud-account-head">
        <span className={`cloud-dot ${view.status}`} />
        <div className="cloud-account-who">
          <b>{user.displayName || user.email}</b>
          <span>{user.email}</span>
        </div>
        <button
          type="button"
          className="icon-button"
          title="Sincronizar ahora"
          aria-label="Sincronizar ahora"
          disabled={turning}
          onClick={() => void cloud.syncNow()}
        >
          <RefreshCw size={15} className={turning ? "spin" : undefined} />
        </button>
        <button type="button" className="icon-button" title="Cerrar sesión" aria-label="Cerrar sesión" onClick={logout}>
          <LogOut size={15} />
        </button>
      </div>
      <p className="cloud-account-status">{statusLine(view)}</p>
      {/* Offline: why. Synced: what the sync left out (records set aside or dropped), if anything. */}
      {(view.status === "offline" || view.status === "synced") && <FormError text={view.error} />}
      <div className="cloud-actions">
        <button type="button" className="ghost-btn" onClick={() => toggle("password")}>
          <KeyRound size={14} /> Cambiar contraseña
        </button>
        <button type="button" className="ghost-btn" onClick={() => toggle("delete")}>
          <Trash2 size={14} className="danger-text" /> Eliminar cuenta
        </button>
      </div>
      {notice && (
        <p className="auth-notice">
          <CircleCheck size={14} /> {notice}
        </p>
      )}
      {open === "password" && (
        <form className="cloud-panel" onSubmit={changePassword}>
          <Field caption="Contraseña actual">
            <input type="password" autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
          </Field>
          <Field caption="Contraseña nueva">
            <input type="password" autoComplete="new-password" value={fresh} onChange={(e) => setFresh(e.target.value)} />
            <span className="auth-hint">Mínimo 10 caracteres, con mayúscula, minúscula y número.</span>
          </Field>
          {formError}
          <div className="mail-form-actions">
            <button type="submit" className="primary" disabled={busy || !current || !fresh}>
              {busy && <LoaderCircle size={15} className="spin" />}
              Guardar
            </button>
          </div>
        </form>
      )}
      {open === "delete" && (
        <form className="cloud-panel danger-zone" onSubmit={deleteAccount}>
          <p>
            Se borrarán <b>para siempre</b> tu cuenta y todos sus datos en la nube (tareas, categorías, avances) y en
            este equipo. No se puede deshacer.
          </p>
          <label className="label">
            <span>
              Escribe <b>ELIMINAR</b> para confirmar
            </span>
            <input type="text" value={confirmation} onChange={(e) => setConfirmation(e.target.value)} />
          </label>
          <Field caption="Tu contraseña">
            <input type="password" autoComplete="current-password" value={current} onChange={(e) => setCurrent(e.target.value)} />
          </Field>
          {formError}
          <div className="mail-form-actions">
            <button type="submit" className="danger" disabled={busy || !current || !confirmed}>
              {busy && <LoaderCircle size={15} className="spin" />}
              Eliminar mi cuenta
            </button>
          </div>
        </form>
      )}
    </section>
  );
}
