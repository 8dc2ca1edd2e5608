import { Check } from "lucide-react";
import { useState, type FormEvent } from "react";
import { Field } from "../../components/Field";
import { FormError } from "../../components/FormError";
import { portFromText, portProblem, withTypedEmail } from "../../model/mailAccounts";
import type { Category, MailAccount } from "../../model/records";
import { FormActions } from "./FormActions";

interface MailAccountFormProps {
  account: MailAccount;
  isNew: boolean;
  password: string;
  busy: boolean;
  error: string;
  categories: readonly Category[];
  onChange: (account: MailAccount) => void;
  onPassword: (password: string) => void;
  onSubmit: () => void;
  onCancel: () => void;
}

/** The add and edit form of an account; the panel holds its values and saves it. */
export function MailAccountForm(props: MailAccountFormProps) {
  const { account, isNew, password, busy, error, categories, onChange, onPassword, onSubmit, onCancel } = props;
  const set = <K extends keyof MailAccount>(key: K, value: MailAccount[K]) => onChange({ ...account, [key]: value });
  // The port as typed: it may be emptied and typed again; the account takes 993 for an empty field.
  const [portText, setPortText] = useState(String(account.port));
  const [portChecked, setPortChecked] = useState(false);
  const portError = portChecked ? portProblem(portText) : null;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    setPortChecked(true);
    if (portProblem(portText) !== null) return;
    if (!busy) onSubmit();
  };
  return (
    <form className="mail-account-form" onSubmit={submit}>
      <Field caption="Correo">
        <input
          type="email"
          autoFocus
          placeholder="nombre@empresa.com"
          value={account.email}
          onChange={(event) => onChange(withTypedEmail(account, event.target.value))}
        />
      </Field>
      <Field caption={isNew ? "Contraseña" : "Contraseña (déjala vacía para no cambiarla)"}>
        <input type="password" autoComplete="new-password" value={password} onChange={(event) => onPassword(event.target.value)} />
      </Field>
      <div className="mail-form-row">
        <Field caption="Servidor IMAP">
          <input type="text" placeholder="mail.empresa.com" value={account.host} onChange={(event) => set("host", event.target.value)} />
        </Field>
        <Field caption="Puerto">
          <input
            type="number"
            value={portText}
            aria-invalid={portError !== null}
            onChange={(event) => {
              setPortText(event.target.value);
              set("port", portFromText(event.target.value));
            }}
          />
        </Field>
      </div>
      <FormError text={portError ?? ""} />
      <div className="mail-form-row">
        <Field caption="Usuario">
          <input type="text" value={account.username} onChange={(event) => set("username", event.target.value)} />
        </Field>
        <Field caption="Categoría">
          <select value={account.category} onChange={(event) => set("category", event.target.value)}>
            {categories.map((category) => (
              <option key={category.id} value={category.id}>
                {category.name}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <FormError text={error} />
      <FormActions busy={busy} icon={<Check size={15} />} label={isNew ? "Conectar" : "Guardar"} onCancel={onCancel} />
    </form>
  );
}
