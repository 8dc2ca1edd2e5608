import { Plus, Trash2 } from "lucide-react";
import { categoryIconLabels, categoryIconNames } from "../../model/categories";
import type { Category } from "../../model/records";
import { newCategory, removeCategory, updateCategory } from "../../model/settingsEdits";

interface CategoryEditorProps {
  categories: readonly Category[];
  onChange: (categories: Category[]) => void;
}

/** One row per category (colour, name, icon, delete) and a button that adds one. */
export function CategoryEditor({ categories, onChange }: CategoryEditorProps) {
  const update = (id: string, fields: Partial<Omit<Category, "id">>) =>
    onChange(updateCategory(categories, id, fields));
  return (
    <div className="cat-editor">
      {categories.map((category) => (
        <div key={category.id} className="cat-row">
          <input
            type="color"
            className="cat-color"
            title="Color"
            value={category.color}
            onChange={(event) => update(category.id, { color: event.target.value })}
          />
          <input
            className="cat-name"
            value={category.name}
            onChange={(event) => update(category.id, { name: event.target.value })}
          />
          <select value={category.icon} onChange={(event) => update(category.id, { icon: event.target.value })}>
            {categoryIconNames.map((name) => (
              <option key={name} value={name}>
                {categoryIconLabels[name]}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="cat-del"
            title="Eliminar"
            aria-label="Eliminar"
            onClick={() => onChange(removeCategory(categories, category.id))}
          >
            <Trash2 size={15} />
          </button>
        </div>
      ))}
      <button type="button" className="ghost-btn" onClick={() => onChange([...categories, newCategory()])}>
        <Plus size={15} />
        Añadir categoría
      </button>
    </div>
  );
}
