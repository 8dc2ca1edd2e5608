import { LayoutGrid, ListChecks } from "lucide-react";
import { memo, type ReactNode } from "react";
import { accentStyle } from "../components/accentStyle";
import { categoryIcon } from "../components/categoryIcon";
import type { DayProgress } from "../model/calendar";
import { ALL_CATEGORIES } from "../model/dayRules";
import type { Category } from "../model/records";

interface Props {
  categories: readonly Category[];
  activeCategory: string;
  onCategory: (category: string) => void;
  pending: { total: number; byCategory: ReadonlyMap<string, number> };
  progress: DayProgress;
  overdueCount: number;
}

/** The brand, the category filter with its pending counts, and the day's progress; drawn again only when one of its properties changes. */
export const Sidebar = memo(function Sidebar({ categories, activeCategory, onCategory, pending, progress, overdueCount }: Props) {
  return (
    <aside className="sidebar">
      <div className="brand">
        <span className="brand-mark">
          <ListChecks size={20} />
        </span>
        <span className="brand-text">
          <span className="brand-name">Quorvel</span>
          <span className="brand-sub">Tu día, organizado</span>
        </span>
      </div>
      <nav className="category-nav">
        <NavItem active={activeCategory === ALL_CATEGORIES} label="Todas" count={pending.total} onClick={() => onCategory(ALL_CATEGORIES)} glyph={<LayoutGrid size={18} />} />
        {categories.map((category) => {
          const Glyph = categoryIcon(category.icon);
          return (
            <NavItem
              key={category.id}
              active={activeCategory === category.id}
              label={category.name}
              count={pending.byCategory.get(category.id) ?? 0}
              color={category.color}
              onClick={() => onCategory(category.id)}
              glyph={<Glyph size={18} />}
            />
          );
        })}
      </nav>
      <div className="sidebar-summary">
        <div className="progress-head">
          <span>Progreso del día</span>
          <span>
            {progress.done}/{progress.total}
          </span>
        </div>
        <div className="progress-track">
          <div className="progress-fill" style={{ width: `${progress.percent}%` }} />
        </div>
        <p className="summary-note">{pending.total} pendiente(s) en total</p>
        {overdueCount > 0 && <p className="summary-overdue">⚠ {overdueCount} vencida(s)</p>}
      </div>
    </aside>
  );
});

interface NavItemProps {
  active: boolean;
  label: string;
  count: number;
  color?: string;
  glyph: ReactNode;
  onClick: () => void;
}

function NavItem({ active, label, count, color, glyph, onClick }: NavItemProps) {
  return (
    <button type="button" className={active ? "nav-item active" : "nav-item"} style={color === undefined ? undefined : accentStyle(color)} title={label} onClick={onClick}>
      <span className="nav-icon">{glyph}</span>
      <span className="nav-label">{label}</span>
      {count > 0 && <span className="nav-count">{count}</span>}
    </button>
  );
}
