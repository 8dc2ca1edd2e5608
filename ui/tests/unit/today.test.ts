import { describe, expect, it } from "vitest";
import { msUntilMidnight } from "../../src/shell/useToday";

const HOUR = 3_600_000;

describe("the day's rollover", () => {
  it.each([
    ["an ordinary evening", new Date(2024, 4, 2, 23, 0), 1 * HOUR],
    ["just after midnight", new Date(2024, 4, 2, 0, 0, 0, 1), 24 * HOUR - 1],
    ["the night the clocks go forward", new Date(2024, 2, 31, 0, 30), 22.5 * HOUR],
    ["the night the clocks go back", new Date(2024, 9, 27, 0, 30), 24.5 * HOUR],
  ])("%s", (_name, now, expected) => {
    expect(msUntilMidnight(now)).toBe(expected);
  });
});
