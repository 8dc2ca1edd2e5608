// The login window is 380 logical pixels wide and as tall as its card needs, up to 760.

export const LOGIN_WIDTH = 380;
export const LOGIN_MAX_HEIGHT = 760;
const CARD_ALLOWANCE = 24;
const TOLERANCE = 2;

/**
 * The height to apply for a card's scroll height, or null when the last one is close enough or the
 * card has no height yet (its page is still being laid out: the window keeps its size until then).
 */
export function loginHeight(scrollHeight: number, lastWanted: number): { wanted: number; height: number } | null {
  if (scrollHeight <= 0) return null;
  const wanted = scrollHeight + CARD_ALLOWANCE;
  if (Math.abs(wanted - lastWanted) <= TOLERANCE) return null;
  return { wanted, height: Math.min(wanted, LOGIN_MAX_HEIGHT) };
}

/**
 * Keeps the window's size fitted to the card of class `auth-card` under `root`: at once, when a child
 * of the card changes size, and when the card's subtree changes. Answers the function that stops.
 */
export function fitWindowToCard(root: Element, setSize: (width: number, height: number) => void): () => void {
  const card = root.querySelector(".auth-card");
  if (!card) return () => {};
  let last = 0;
  const apply = () => {
    const next = loginHeight(card.scrollHeight, last);
    if (!next) return;
    last = next.wanted;
    setSize(LOGIN_WIDTH, next.height);
  };
  const sizes = new ResizeObserver(apply);
  const observeChildren = () => {
    sizes.disconnect();
    for (const child of Array.from(card.children)) sizes.observe(child);
  };
  const changes = new MutationObserver(() => {
    observeChildren();
    apply();
  });
  changes.observe(card, { childList: true, subtree: true, characterData: true });
  observeChildren();
  apply();
  return () => {
    sizes.disconnect();
    changes.disconnect();
  };
}
