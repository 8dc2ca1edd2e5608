import { Cloud, CloudOff } from "lucide-react";
import { useState, type FormEvent } from "react";
import type { ServerMailAccount } from "../../cloud/client";
import { FormError } from "../../components/FormError";
import { PASSWORD_NEEDED, serverState } from "../../model/mailAccounts";
import { errorText } from "../../shell/host";
import { FormActions } from "./FormActions";

interface ServerMailRowProps {
  server: ServerMailAccount | undefined;
  onEnable: () => void;
  onToggle: (server: ServerMailAccount, enabled: boolean) => void;
  onRemove: (server: ServerMailAccount) => void;
}

/** The 24/7 line of an account: the offer to read it on the server, or the server's state with its actions. */
export function ServerMailRow({ server, onEnable, onToggle, onRemove }: ServerMailRowProps) {
  if (!server) {
    return (
      <button type="button" className="mail-remote-link" onClick={onEnable}>
        <Cloud size={13} /> Leer también desde el servidor (24/7)
      </button>
    );
  }
  const state = serverState(server);
  return (
    <span className={`mail-account-status remote${state.error ? " error" : ""}`}>
      {server.enabled ? <Cloud size={13} /> : <CloudOff size={13} />}
      <span className="mail-status-text">{state.text}</span>
      <button type="button" className="mail-remote-link" onClick={() => onToggle(server, !server.enabled)}>
        {server.enabled ? "Pausar" : "Reanudar"}
      </button>
      <button type="button" className="mail-remote-link" onClick={() => onRemove(server)}>
        Quitar
      </button>
    </span>
  );
}

interface ServerMailFormProps {
  email: string;
  /** Hands the typed password to the cloud service; rejects with the text to show. */
  onSubmit: (password: string) => Promise<void>;
  onCancel: () => void;
}

/** The form that gives the cloud service the password of an account, so it reads it around the clock. */
export function ServerMailForm({ email, onSubmit, onCancel }: ServerMailFormProps) {
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (!password) {
      setError(PASSWORD_NEEDED);
      return;
    }
    setBusy(true);
    setError("");
    try {
      await onSubmit(password);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="mail-remote-form" onSubmit={(event) => void submit(event)}>
      <p className="mail-settings-hint">
        El servidor de Quorvel revisará este correo las 24 horas (aunque tu PC esté apagada) y enviará las reuniones
        nuevas a todos tus dispositivos. Solo lee invitaciones, sin marcar nada como leído. La contraseña se guarda
        cifrada en el servidor.
      </p>
      <input
        type="password"
        autoFocus
        autoComplete="current-password"
        placeholder={`Contraseña de ${email}`}
        value={password}
        onChange={(event) => setPassword(event.target.value)}
      />
      <FormError text={error} />
      <FormActions busy={busy} icon={<Cloud size={15} />} label="Activar en el servidor" onCancel={onCancel} />
    </form>
  );
}
