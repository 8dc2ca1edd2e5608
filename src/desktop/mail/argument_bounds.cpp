/*
 * Each check returns the refusal text, or nullopt when the input may pass; a text exactly at its
 * bound passes, and so does a search that was not given.
 */
#include "desktop/mail/argument_bounds.hpp"

namespace quorvel::mail_shell {

std::optional<std::string> oversized_search(const std::optional<std::string>& query) {
  if (!query) return std::nullopt;
  std::size_t chars = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so "año" is 3 characters although it
  // holds 4 bytes.
  for (const char c : *query) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (chars <= kMaxSearchChars) return std::nullopt;
  return "La búsqueda es demasiado larga (más de " + std::to_string(kMaxSearchChars) + " caracteres)";
}

std::optional<std::string> oversized_text(std::initializer_list<std::pair<std::string_view, std::string_view>> texts) {
  for (const auto& [name, value] : texts) {
    if (value.size() > kMaxTextArgumentBytes) {
      return "El argumento " + std::string(name) + " es demasiado largo (más de " +
             std::to_string(kMaxTextArgumentBytes) + " bytes)";
    }
  }
  return std::nullopt;
}

}  // namespace quorvel::mail_shell
