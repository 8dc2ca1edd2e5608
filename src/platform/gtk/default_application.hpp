#pragma once
// Whether the desktop sets an application for a file's type, as the opener (xdg-open, the desktop's
// own "open") would find it through the shared MIME database and the mimeapps.list files. Without
// one, the opener starts nothing or only says so on its error output, where the user never sees it.
#include <filesystem>
#include <string>
#include <string_view>

#include "records/result.hpp"

namespace quorvel::platform::gtk {

// What the user is told when no application opens a file of that name ("correo.eml"): the type as
// the user knows it, by the name's extension when it has one.
std::string no_application_message(std::string_view file_name);

// Succeeds when an application is set for the file's type; else fails with `no_application_message`.
Result<void> check_default_application(const std::filesystem::path& file);

}  // namespace quorvel::platform::gtk
