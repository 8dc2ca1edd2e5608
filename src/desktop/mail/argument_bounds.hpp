#pragma once
// The bounds of the mail commands' text arguments, checked before any of them reaches the store or
// a search: a text past its bound is refused with its own error instead of costing memory and time
// in proportion to its length.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvel::mail_shell {

// The mail panel's search text: far more than anyone types, far below what makes a search slow.
inline constexpr std::size_t kMaxSearchChars = 1000;
// Any other text argument (an id, a folder name, an account's fields, a password): room for a row id
// that holds a long folder name.
inline constexpr std::size_t kMaxTextArgumentBytes = 64 * 1024;

// "La búsqueda es demasiado larga (más de 1000 caracteres)" when `query` passes its bound.
std::optional<std::string> oversized_search(const std::optional<std::string>& query);
// "El argumento {name} es demasiado largo (más de 65536 bytes)" for the first of `texts` (name and
// value) past its bound.
std::optional<std::string> oversized_text(std::initializer_list<std::pair<std::string_view, std::string_view>> texts);

}  // namespace quorvel::mail_shell
