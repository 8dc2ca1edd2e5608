/*
 * Asks GIO for the file's content type and then for that type's default application, turning a
 * failure at either step into a Spanish error text.
 */
#include "platform/gtk/default_application.hpp"

#include <gio/gio.h>

#include "platform/gtk/owned.hpp"

namespace quorvel::platform::gtk {

std::string no_application_message(std::string_view file_name) {
  const auto dot = file_name.rfind('.');
  // A leading or final dot gives no extension: ".profile" and "notas." get the generic wording,
  // while "copia.tar.gz" is named by ".gz".
  const bool has_extension = dot != std::string_view::npos && dot > 0 && dot + 1 < file_name.size();
  return "ninguna aplicación de este equipo abre " +
         (has_extension ? "archivos " + std::string(file_name.substr(dot)) : std::string("este tipo de archivo"));
}

Result<void> check_default_application(const std::filesystem::path& file) {
  const OwnedObject<GFile> handle(g_file_new_for_path(file.c_str()));
  GError* raw_error = nullptr;
  const OwnedObject<GFileInfo> info(g_file_query_info(handle.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                      G_FILE_QUERY_INFO_NONE, nullptr, &raw_error));
  const OwnedError error(raw_error);
  if (!info) return make_error("no se pudo leer el archivo (" + std::string(error ? error->message : "") + ")");
  const char* type = g_file_info_get_content_type(info.get());
  // A null type skips the lookup and ends in the same message as a type without an application;
  // FALSE also accepts applications that take only paths, not URIs.
  const OwnedObject<GAppInfo> application(type != nullptr ? g_app_info_get_default_for_type(type, FALSE) : nullptr);
  if (!application) return make_error(no_application_message(file.filename().string()));
  return {};
}

}  // namespace quorvel::platform::gtk
