import { Bell, Cloud, CloudOff, Mail, Moon, Settings, Sun } from "lucide-react";
import { memo } from "react";
import type { NotificationItem } from "../model/calendar";
import type { TaskItem } from "../model/records";
import type { CloudStatus } from "./cloud/useCloudSession";
import { NotificationPanel } from "./NotificationPanel";
import { STATUS_TEXT } from "../cloud/cloudSync";

interface Props {
  eyebrow: string;
  title: string;
  today: string;
  notifications: readonly NotificationItem[];
  notificationsOpen: boolean;
  onToggleNotifications: () => void;
  onCloseNotifications: () => void;
  onOpenNotification: (item: TaskItem, day: string) => void;
  darkMode: boolean;
  onToggleTheme: () => void;
  cloudStatus: CloudStatus;
  onOpenSettings: () => void;
  onOpenMail: () => void;
}

/** The view's title and the top actions: notifications, theme, cloud, mail and settings; drawn again only when one of its properties changes. */
export const TopBar = memo(function TopBar(props: Props) {
  const offline = props.cloudStatus === "signed-out" || props.cloudStatus === "expired" || props.cloudStatus === "offline";
  return (
    <header className="topbar">
      <div className="topbar-title">
        <span className="eyebrow">{props.eyebrow}</span>
        <h1>{props.title}</h1>
      </div>
      <div className="top-actions">
        <div className="notif-wrap">
          <button type="button" className="icon-button" title="Notificaciones" onClick={props.onToggleNotifications}>
            <Bell size={18} />
            {props.notifications.length > 0 && <span className="badge">{props.notifications.length}</span>}
          </button>
          {props.notificationsOpen && (
            <NotificationPanel items={props.notifications} today={props.today} onClose={props.onCloseNotifications} onOpen={props.onOpenNotification} />
          )}
        </div>
        <button type="button" className="icon-button" title={props.darkMode ? "Modo claro" : "Modo oscuro"} onClick={props.onToggleTheme}>
          {props.darkMode ? <Sun size={18} /> : <Moon size={18} />}
        </button>
        <button type="button" className={`icon-button cloud-indicator ${props.cloudStatus}`} title={`Nube: ${STATUS_TEXT[props.cloudStatus]}`} onClick={props.onOpenSettings}>
          {offline ? <CloudOff size={18} /> : <Cloud size={18} />}
        </button>
        <button type="button" className="icon-button" title="Correo" onClick={props.onOpenMail}>
          <Mail size={18} />
        </button>
        <button type="button" className="icon-button" title="Configuración" onClick={props.onOpenSettings}>
          <Settings size={18} />
        </button>
      </div>
    </header>
  );
});
