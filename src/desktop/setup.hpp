#pragma once
// The setup hook, run once on the main thread when the event loop is ready, and the tray handlers.
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "records/records.hpp"
#include "records/result.hpp"

namespace quorvel::desktop {

class App;

// Tray menu and icon, the imported meetings into ReminderState, the drop folder, then the background
// threads and the mail state, in that order. Only a failure of the tray is reported.
Result<void> setup_app(App& app);

// The tray's three items and the two handlers.
platform::TraySpec tray_spec(App& app);
void handle_tray_menu(App& app, const std::string& item_id);
void handle_tray_icon(App& app, const platform::TrayIconEvent& event);

// The meetings of imported-meetings.json; empty when there is no data folder or the file cannot be
// read or is not a list of meetings.
std::vector<MeetingDto> load_imported_meetings(platform::Platform& platform);

}  // namespace quorvel::desktop
