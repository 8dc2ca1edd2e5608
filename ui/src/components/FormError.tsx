import { CircleAlert } from "lucide-react";

/** A form's error line (class `mail-form-error`), drawn only when there is a text. */
export function FormError({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p className="mail-form-error" role="alert">
      <CircleAlert size={14} /> {text}
    </p>
  );
}
