import { ArrowLeft, CircleAlert, CircleCheck, ListChecks, LoaderCircle, MailCheck, X } from "lucide-react";
import { useEffect, useId, useRef, useState, type FormEvent, type MouseEvent } from "react";
import type { AuthActions } from "../cloud/authActions";
import { VerificationRequired } from "../cloud/errors";
import { BUILT_IN_SERVER, PRIVACY_URL, serverLabel, TERMS_URL } from "../cloud/server";
import { openUrl } from "../shell/opener";
import { codeDigits, MODES, type AuthMode } from "./authModes";

export interface AuthFormProps {
  actions: AuthActions;
  variant: "popup";
  initialEmail: string;
  initialError: string;
  onClose?: () => void;
}

const PASSWORD_HINT = "Mínimo 10 caracteres, con mayúscula, minúscula y número.";

function failureText(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  return String(error);
}

/** A link that opens its document in the system's browser instead of navigating the window. */
function LegalLink({ href, children }: { href: string; children: string }) {
  const open = (event: MouseEvent) => {
    event.preventDefault();
    openUrl(href);
  };
  return (
    <a href={href} onClick={open}>
      {children}
    </a>
  );
}

/** The sign-in form: sign in, create an account, activate it, and reset a forgotten password. */
export function AuthForm({ actions, variant, initialEmail, initialError, onClose }: AuthFormProps) {
  const [mode, setMode] = useState<AuthMode>("login");
  const formRef = useRef<HTMLFormElement>(null);
  // Every mode starts at its first field to type: the code where there is one, else the address.
  // (A field kept from the mode before keeps its element, which autoFocus does not focus again.)
  useEffect(() => {
    const form = formRef.current;
    const first = ["input.auth-code", "input[type=email]", "input"].map((selector) => form?.querySelector<HTMLInputElement>(selector)).find(Boolean);
    first?.focus();
  }, [mode]);
  const [name, setName] = useState("");
  const [email, setEmail] = useState(initialEmail);
  const [password, setPassword] = useState("");
  const [code, setCode] = useState("");
  const [terms, setTerms] = useState(false);
  const [server, setServer] = useState(actions.server || BUILT_IN_SERVER);
  const [editingServer, setEditingServer] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(initialError);
  const [notice, setNotice] = useState("");
  const formId = useId();
  const texts = MODES[mode];
  const address = email.trim();

  const changeMode = (next: AuthMode, nextNotice = "") => {
    setMode(next);
    setError("");
    setNotice(nextNotice);
    setCode("");
  };

  const run = async (work: () => Promise<void>, done?: () => void) => {
    setBusy(true);
    setError("");
    setNotice("");
    try {
      await work();
      done?.();
    } catch (failure) {
      if (failure instanceof VerificationRequired) {
        changeMode("verify", `Te enviamos un código de 6 dígitos a ${address}.`);
      } else {
        setError(failureText(failure));
      }
    } finally {
      setBusy(false);
    }
  };

  const submitDisabled =
    busy || email === "" || (mode === "verify" && code.length < 6) || (mode === "register" && !terms);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (submitDisabled) return;
    switch (mode) {
      case "login":
        return void run(() => actions.login(address, password, server));
      case "register":
        return void run(() => actions.register(address, password, name.trim(), server));
      case "verify":
        return void run(() => actions.verifyEmail(address, code, server));
      case "forgot":
        return void run(
          () => actions.forgotPassword(address, server),
          () =>
            changeMode(
              "reset",
              `Si ${address} tiene una cuenta, te llegó un código para crear una contraseña nueva.`,
            ),
        );
      case "reset":
        return void run(async () => {
          await actions.resetPassword(address, code, password, server);
          await actions.login(address, password, server);
        });
    }
  };

  const resend = () =>
    void run(
      () => actions.resendCode(address, server),
      () => setNotice("Listo: te enviamos un código nuevo. Revisa también la carpeta de spam."),
    );

  const showsEmailField = mode === "login" || mode === "register" || mode === "forgot";
  const showsCode = mode === "verify" || mode === "reset";
  const showsPassword = mode === "login" || mode === "register" || mode === "reset";

  return (
    <div className={`auth-card auth-${variant}`}>
      <div className="auth-brand" data-drag-region="">
        <span className="auth-logo" data-drag-region="">
          <ListChecks size={18} />
        </span>
        <span className="auth-name" data-drag-region="">
          Quorvel
        </span>
        {onClose && (
          <button type="button" className="auth-close" title="Cerrar" aria-label="Cerrar" onClick={onClose}>
            <X size={16} />
          </button>
        )}
      </div>
      {(mode === "verify" || mode === "forgot" || mode === "reset") && (
        <button type="button" className="auth-back" onClick={() => changeMode("login")}>
          <ArrowLeft size={15} /> Volver
        </button>
      )}
      <h2 className="auth-title">{texts.title}</h2>
      <p className="auth-sub">{texts.subtitle}</p>
      {(mode === "login" || mode === "register") && (
        <div className="segmented auth-tabs" role="tablist">
          <button
            type="button"
            role="tab"
            aria-selected={mode === "login"}
            className={mode === "login" ? "active" : ""}
            onClick={() => mode !== "login" && changeMode("login")}
          >
            Iniciar sesión
          </button>
          <button
            type="button"
            role="tab"
            aria-selected={mode === "register"}
            className={mode === "register" ? "active" : ""}
            onClick={() => mode !== "register" && changeMode("register")}
          >
            Crear cuenta
          </button>
        </div>
      )}
      <form id={formId} ref={formRef} className="auth-form" onSubmit={submit} noValidate>
        {mode === "register" && (
          <label>
            Nombre
            <input type="text" autoComplete="name" value={name} onChange={(e) => setName(e.target.value)} />
          </label>
        )}
        {showsEmailField && (
          <label>
            Correo
            <input
              type="email"
              autoComplete="username"
              autoFocus
              value={email}
              onChange={(e) => setEmail(e.target.value)}
            />
          </label>
        )}
        {showsCode && (
          <>
            <p className="auth-mail">
              <MailCheck size={16} /> {email}
            </p>
            <label>
              Código
              <input
                className="auth-code"
                inputMode="numeric"
                autoComplete="one-time-code"
                maxLength={6}
                placeholder="000000"
                autoFocus
                value={code}
                onChange={(e) => setCode(codeDigits(e.target.value))}
              />
            </label>
          </>
        )}
        {showsPassword && (
          <label>
            {mode === "reset" ? "Contraseña nueva" : "Contraseña"}
            <input
              type="password"
              autoComplete={mode === "login" ? "current-password" : "new-password"}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
            {mode !== "login" && <span className="auth-hint">{PASSWORD_HINT}</span>}
          </label>
        )}
        {mode === "register" && (
          <label className="auth-terms">
            <input type="checkbox" checked={terms} onChange={(e) => setTerms(e.target.checked)} />
            <span>
              He leído y acepto los <LegalLink href={TERMS_URL}>Términos y condiciones</LegalLink> y la{" "}
              <LegalLink href={PRIVACY_URL}>Política de privacidad</LegalLink>.
            </span>
          </label>
        )}
        {notice && (
          <p className="auth-notice" role="status">
            <CircleCheck size={15} /> {notice}
          </p>
        )}
        {error && (
          <p className="auth-error" role="alert">
            <CircleAlert size={15} /> {error}
          </p>
        )}
        <button type="submit" className="primary auth-submit" disabled={submitDisabled}>
          {busy && <LoaderCircle size={16} className="spin" />}
          {texts.submit}
        </button>
        {mode === "login" && (
          <button type="button" className="auth-link" onClick={() => changeMode("forgot")}>
            ¿Olvidaste tu contraseña?
          </button>
        )}
        {mode === "verify" && (
          <button type="button" className="auth-link" disabled={busy} onClick={resend}>
            No me llegó el código: enviar otro
          </button>
        )}
      </form>
      {mode !== "register" && (
        <p className="auth-legal">
          <LegalLink href={TERMS_URL}>Términos</LegalLink>
          {" · "}
          <LegalLink href={PRIVACY_URL}>Privacidad</LegalLink>
        </p>
      )}
      <div className="auth-footer">
        {editingServer ? (
          <label>
            Servidor
            {/* Part of the form, so Enter here submits it like Enter in any other field. */}
            <input
              type="url"
              form={formId}
              autoFocus
              value={server}
              onChange={(e) => setServer(e.target.value)}
            />
          </label>
        ) : (
          <button type="button" className="auth-link small" onClick={() => setEditingServer(true)}>
            Servidor: {serverLabel(server)}
          </button>
        )}
      </div>
    </div>
  );
}
