#pragma once
// The Outlook calendar import (`mail_import_outlook`): PowerShell exports the default calendar of
// every Outlook store into <data>/outlook-export, each calendar is matched to a configured mail
// account by the address in the store's name, its events go into the mail store under the account
// that takes part in them, a copy of the file goes into the account's archive folder, and the
// meeting list and the windows are refreshed. One summary per exported calendar.
#include <filesystem>
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::outlook {

// <data>/outlook-export
std::filesystem::path export_folder(const std::filesystem::path& data);

// The text of an exported calendar: only a regular file directly inside `folder` is read, as UTF-8.
// Fails with "No se pudo leer la exportación (<cause>)".
Result<std::string> read_exported_calendar(const std::filesystem::path& folder, const std::string& path);

// The whole import; the summaries in the order of the exported calendars, or the error text.
Result<std::vector<OutlookImportSummary>> import_outlook_calendars(desktop::App& app);

// Registers `mail_import_outlook`.
void install_calendar_import(desktop::App& app);

}  // namespace quorvel::outlook
