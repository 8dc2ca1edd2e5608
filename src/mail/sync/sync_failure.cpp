/*
 * Two pure functions on a failure value: one decides by the step alone, the other builds the
 * sentence from step, cause and folder.
 */
#include "mail/sync/sync_failure.hpp"

#include "mail/folder_names.hpp"

namespace quorvel::mail {

bool ends_pass(const SyncFailure& failure) {
  return failure.step == SyncStep::Read || failure.step == SyncStep::Search;
}

std::string failure_text(const SyncFailure& failure) {
  switch (failure.step) {
    case SyncStep::List:
      return "No se pudieron listar las carpetas (" + failure.cause + ")";
    case SyncStep::Open:
      return "No se pudo abrir la carpeta " + folder_display_name(failure.folder) + " (" + failure.cause + ")";
    case SyncStep::Search:
      return "Búsqueda IMAP fallida (" + failure.cause + ")";
    case SyncStep::Read:
      return "Lectura IMAP fallida (" + failure.cause + ")";
    case SyncStep::Copies:
      return "No se pudieron guardar las copias de los correos";
    // These four already carry a finished text as cause, returned unchanged; with no default
    // label, compilers that warn about unhandled enumerators point here when a step is added.
    case SyncStep::Password:
    case SyncStep::Store:
    case SyncStep::Connect:
    case SyncStep::Folders:
      break;
  }
  return failure.cause;
}

}  // namespace quorvel::mail
