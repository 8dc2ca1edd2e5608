#pragma once
// Texts that come from outside (a server's reply, a system's cause) end up in error texts the user
// reads and the accounts file keeps; they are cut to a bounded length here.
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::mail {

// A server's or a system's text quoted in an error: room for any real explanation, not for a flood.
inline constexpr std::size_t kMaxCauseChars = 300;
// A whole error text (an account's lastError with the failures of several folders joined).
inline constexpr std::size_t kMaxErrorChars = 2000;

// The first `n` characters (Unicode scalar values) of `text`, followed by "…" when it was longer.
std::string truncate_chars(std::string_view text, std::size_t n);

// `text` cut to kMaxCauseChars, for the parentheses of an error.
inline std::string bounded_cause(std::string_view text) { return truncate_chars(text, kMaxCauseChars); }
// `text` cut to kMaxErrorChars.
inline std::string bounded_error(std::string_view text) { return truncate_chars(text, kMaxErrorChars); }

}  // namespace quorvel::mail
