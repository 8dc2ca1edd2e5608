// The five modes of the sign-in form with their texts, and the code field's rule.

export type AuthMode = "login" | "register" | "verify" | "forgot" | "reset";

export const MODES: Record<AuthMode, { title: string; subtitle: string; submit: string }> = {
  login: {
    title: "Bienvenido de nuevo",
    subtitle: "Inicia sesión para ver tus tareas en todos tus dispositivos.",
    submit: "Iniciar sesión",
  },
  register: {
    title: "Crea tu cuenta",
    subtitle: "Tus tareas, reuniones y avances, sincronizados en la PC y en tu celular.",
    submit: "Crear cuenta",
  },
  verify: {
    title: "Activa tu cuenta",
    subtitle: "Escribe el código que enviamos a tu correo.",
    submit: "Activar cuenta",
  },
  forgot: {
    title: "¿Olvidaste tu contraseña?",
    subtitle: "Te enviaremos un código para crear una nueva.",
    submit: "Enviar código",
  },
  reset: {
    title: "Nueva contraseña",
    subtitle: "Escribe el código del correo y tu nueva contraseña.",
    submit: "Cambiar contraseña y entrar",
  },
};

/** What the code field keeps of a typed text: its digits, at most six. */
export function codeDigits(text: string): string {
  return text.replace(/\D/g, "").slice(0, 6);
}
