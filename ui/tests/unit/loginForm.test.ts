import { describe, expect, it } from "vitest";
import { codeDigits } from "../../src/login/authModes";
import { loginHeight } from "../../src/login/autosize";

describe("the code field", () => {
  it.each([
    ["12 34a5", "12345"],
    ["  98x76-54-32", "987654"],
    ["abc", ""],
  ])("keeps the digits of %j, at most six", (typed, kept) => {
    expect(codeDigits(typed)).toBe(kept);
  });
});

describe("the login window's height", () => {
  it.each([
    ["first fit", 400, 0, { wanted: 424, height: 424 }],
    ["a change of 2 px is ignored", 402, 424, null],
    ["a change of 3 px resizes", 403, 424, { wanted: 427, height: 427 }],
    ["shrinking resizes", 300, 424, { wanted: 324, height: 324 }],
    ["never beyond 760", 900, 424, { wanted: 924, height: 760 }],
    ["a card not laid out yet leaves the window as it is", 0, 0, null],
    ["nor after a first fit", 0, 424, null],
  ])("%s", (_name, scrollHeight, last, expected) => {
    expect(loginHeight(scrollHeight, last)).toEqual(expected);
  });
});
