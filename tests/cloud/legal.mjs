// The two legal documents the sign-in form links to, as plain pages.
const DOCUMENTS = {
  terminos: {
    title: "Términos y condiciones",
    body: [
      "Quorvel guarda tus tareas, reuniones y avances en tu cuenta para que los veas en todos tus dispositivos.",
      "Eres responsable de lo que guardas y de mantener segura tu contraseña.",
      "Puedes eliminar tu cuenta cuando quieras desde la configuración; se borran con ella todos sus datos.",
    ],
  },
  privacidad: {
    title: "Política de privacidad",
    body: [
      "Guardamos tu correo, tu nombre y los datos que sincronizas; nada más.",
      "Las contraseñas de tus cuentas de correo nunca se sincronizan.",
      "No compartimos tus datos con nadie.",
    ],
  },
};

export function legalPage(name) {
  const { title, body } = DOCUMENTS[name];
  const paragraphs = body.map((text) => `<p>${text}</p>`).join("\n");
  return `<!doctype html>\n<html lang="es"><head><meta charset="utf-8"><title>${title}</title></head>\n<body><h1>${title}</h1>\n${paragraphs}\n</body></html>\n`;
}
