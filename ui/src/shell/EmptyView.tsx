/** Stands for a window whose view is not built yet. */
export function EmptyView() {
  return null;
}
