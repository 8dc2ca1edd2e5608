import { Play, X } from "lucide-react";
import { useEffect, type ReactNode } from "react";
import { useSheetFocus } from "../../components/useSheetFocus";
import { Field, Select } from "../../components/Field";
import { Segmented } from "../../components/Segmented";
import type { UserSettings } from "../../model/records";
import {
  ALARM_LEADS,
  ALARM_SOUNDS,
  NOTIFICATION_SOUNDS,
  toggleWorkDay,
  withSetting,
  WORK_DAYS,
} from "../../model/settingsEdits";
import { invokeForEffect } from "../../shell/host";
import { CategoryEditor } from "./CategoryEditor";
import "../../styles/sheets.css";
import "../../styles/settings.css";

interface SettingsSheetProps {
  settings: UserSettings;
  onChange: (settings: UserSettings) => void;
  onClose: () => void;
  /** The cloud account panel, drawn at the top. */
  cloudPanel?: ReactNode;
  /** The mail accounts panel, drawn in the middle. */
  mailPanel?: ReactNode;
}

// The sound commands run for their effect only: their answers and failures are not looked at.
const preview = (name: string) => invokeForEffect("preview_alarm_sound", { name });
const stopPreview = () => invokeForEffect("stop_alarm_preview", {});

function ToggleRow({ text, checked, onChange }: { text: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="toggle-row">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      {text}
    </label>
  );
}

/**
 * The settings: every change goes to the main window at once as a whole new record; there is no
 * save button. A sound preview still playing stops when the sheet goes away.
 */
export function SettingsSheet({ settings, onChange, onClose, cloudPanel, mailPanel }: SettingsSheetProps) {
  const sheetFocus = useSheetFocus<HTMLDivElement>();
  useEffect(() => stopPreview, []);
  const set = <K extends keyof UserSettings>(key: K, value: UserSettings[K]) =>
    onChange(withSetting(settings, key, value));
  const categories = Array.isArray(settings.categories) ? settings.categories : [];
  const workDays = Array.isArray(settings.workDays) ? settings.workDays : [];
  return (
    <div className="sheet-backdrop" ref={sheetFocus}>
      <section className="sheet settings-sheet">
        <div className="sheet-head">
          <h2>Configuración</h2>
          <button type="button" className="icon-button" title="Cerrar" aria-label="Cerrar" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        {cloudPanel}
        <hr className="sheet-divider" />
        <div className="label">
          <span>Categorías</span>
          <CategoryEditor categories={categories} onChange={(list) => set("categories", list)} />
        </div>
        <hr className="sheet-divider" />
        <div className="label">
          <span>Días laborales</span>
          <Segmented
            variant="wrap"
            options={WORK_DAYS}
            isActive={(day) => workDays.includes(day)}
            onPick={(day) => set("workDays", toggleWorkDay(workDays, day))}
          />
        </div>
        <div className="field-grid">
          <Field caption="Inicio">
            <input type="time" value={settings.workStart ?? ""} onChange={(event) => set("workStart", event.target.value)} />
          </Field>
          <Field caption="Fin">
            <input type="time" value={settings.workEnd ?? ""} onChange={(event) => set("workEnd", event.target.value)} />
          </Field>
        </div>
        <ToggleRow text="Solo alertar en horario laboral" checked={settings.notifyInWorkHoursOnly === true} onChange={(on) => set("notifyInWorkHoursOnly", on)} />
        <hr className="sheet-divider" />
        {mailPanel}
        <ToggleRow text="Leer también el calendario de Outlook clásico (opcional)" checked={settings.outlookEnabled === true} onChange={(on) => set("outlookEnabled", on)} />
        <Field caption="Avisar antes de una reunión (alarma)">
          <Select value={settings.meetingAlertMinutes} choices={ALARM_LEADS} onChange={(minutes) => set("meetingAlertMinutes", minutes)} />
        </Field>
        <hr className="sheet-divider" />
        <div className="field-grid split">
          <Field caption="Sonido de notificación">
            <Select value={settings.notificationSound} choices={NOTIFICATION_SOUNDS} onChange={(sound) => set("notificationSound", sound)} />
          </Field>
          <Field caption="Sonido de alarma">
            <div className="sound-picker">
              <Select
                value={settings.alarmSound}
                choices={ALARM_SOUNDS}
                onChange={(sound) => {
                  set("alarmSound", sound);
                  preview(sound);
                }}
              />
              <button
                type="button"
                className="icon-button"
                title="Escuchar"
                aria-label="Escuchar"
                onClick={(event) => {
                  event.preventDefault();
                  preview(settings.alarmSound);
                }}
              >
                <Play size={15} />
              </button>
            </div>
          </Field>
        </div>
        <hr className="sheet-divider" />
        <ToggleRow text="Modo oscuro" checked={settings.darkMode === true} onChange={(on) => set("darkMode", on)} />
      </section>
    </div>
  );
}
