#pragma once
// What stops an account's pass or one of its folders: the step that failed and its cause, as a value
// the pass decides on (a failed read or search ends the whole pass; another folder's failure does
// not). The sentence the user reads (the account's lastError) is made from it by `failure_text`.
#include <string>

#include "records/result.hpp"

namespace quorvel::mail {

enum class SyncStep {
  Password,  // the account's password could not be read; the cause is the store's sentence
  Store,     // mail.db could not be opened or written; the cause is its sentence or SQLite's text
  Connect,   // no authenticated connection; the cause is the connection's sentence
  List,      // LIST failed
  Open,      // EXAMINE of the folder failed
  Search,    // UID SEARCH failed
  Read,      // a FETCH failed (sent or read)
  Copies,    // the raw copies of a batch could not be written whole or flushed
  Folders,   // some folders failed (each alone); the cause is their sentences joined
};

struct SyncFailure {
  SyncStep step = SyncStep::Store;
  std::string cause;
  std::string folder;  // the folder's raw name, for Open
};

template <typename T = void>
using SyncResult = Result<T, SyncFailure>;

inline SyncFailure sync_failure(SyncStep step, std::string cause, std::string folder = {}) {
  return SyncFailure{step, std::move(cause), std::move(folder)};
}

// Whether the failure ends the account's pass rather than only its folder: a failed fetch or search
// leaves the connection in no state for the next folder.
bool ends_pass(const SyncFailure& failure);

// The sentence of the failure:
//   List    "No se pudieron listar las carpetas (<cause>)"
//   Open    "No se pudo abrir la carpeta <display name> (<cause>)"
//   Search  "Búsqueda IMAP fallida (<cause>)"
//   Read    "Lectura IMAP fallida (<cause>)"
//   Copies  "No se pudieron guardar las copias de los correos"
//   others  the cause itself
std::string failure_text(const SyncFailure& failure);

}  // namespace quorvel::mail
