import { useEffect, useMemo, useRef, useState } from "react";
import { loginActions } from "../cloud/authActions";
import { loadCloudState } from "../cloud/cloudState";
import { backendRefreshTokens } from "../cloud/refreshToken";
import { emit, invoke, invokeForEffect, setSize } from "../shell/host";
import { useEvent } from "../shell/useEvent";
import "../styles/auth.css";
import { AuthForm } from "./AuthForm";
import { fitWindowToCard } from "./autosize";
import { logFailure } from "../shell/failures";

async function announceSignIn(): Promise<void> {
  await emit("auth:signed-in");
  await invoke("hide_login", {});
}

const hide = () => invokeForEffect("hide_login", {});

/** The sign-in window: a fresh form for every "login:show", carrying its message as the error. */
export function LoginWindow() {
  const [shown, setShown] = useState({ message: "", generation: 0 });
  const root = useRef<HTMLDivElement>(null);

  useEvent("login:show", (event) =>
    setShown((last) => ({ message: event.payload?.message ?? "", generation: last.generation + 1 })),
  );

  const state = useMemo(() => loadCloudState(), [shown.generation]);
  const actions = useMemo(() => loginActions(state, backendRefreshTokens, announceSignIn), [state]);

  useEffect(() => {
    if (!root.current) return;
    return fitWindowToCard(root.current, (width, height) => void setSize(width, height).catch(logFailure("set_size")));
  }, [shown.generation]);

  return (
    <div className="auth-popup" ref={root}>
      <AuthForm
        key={shown.generation}
        actions={actions}
        variant="popup"
        initialEmail={state.user?.email ?? ""}
        initialError={shown.message}
        onClose={hide}
      />
    </div>
  );
}
