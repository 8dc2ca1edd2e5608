// Bounds on JSON values that come from outside, measured without recursion, so that no value
// however deep can overflow the stack while it is measured.

/** Whether objects and arrays nest in the value more than `limit` levels (the value itself is one). */
export function nestsDeeperThan(value, limit) {
  const stack = [[value, 1]];
  while (stack.length > 0) {
    const [item, depth] = stack.pop();
    if (item === null || typeof item !== "object") continue;
    if (depth > limit) return true;
    for (const member of Array.isArray(item) ? item : Object.values(item)) {
      if (member !== null && typeof member === "object") stack.push([member, depth + 1]);
    }
  }
  return false;
}

/** The bytes of the value's JSON text in UTF-8; only for a value whose depth is bounded. */
export function jsonBytes(value) {
  return Buffer.byteLength(JSON.stringify(value) ?? "null");
}
