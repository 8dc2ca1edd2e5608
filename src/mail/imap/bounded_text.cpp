/*
 * Cuts UTF-8 text by characters rather than bytes, by counting every byte that is not a
 * continuation byte.
 */
#include "mail/imap/bounded_text.hpp"

namespace quorvel::mail {

std::string truncate_chars(std::string_view text, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    // Reached only at character n + 1, so a text of exactly n characters comes back whole.
    if (count == n) return std::string(text.substr(0, i)) + "…";
    ++count;
  }
  return std::string(text);
}

}  // namespace quorvel::mail
