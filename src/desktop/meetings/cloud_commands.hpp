#pragma once
// The command cloud_set_events and the installer of the meetings from outside.
#include <vector>

#include "desktop/app.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

// Replaces the cloud part of MailState with what `events` give, recomputes the mail meetings and
// sends "meetings:update". The conversion is done before MailState is locked.
void cloud_set_events(desktop::App& app, const std::vector<CloudEvent>& events);

// Registers the body of cloud_set_events (a task; its reply is null). The drop-folder pass is the
// reminder loop's step `import_ics_folder` (drop_folder.hpp), handed to install_reminders.
void install_meetings(desktop::App& app);

}  // namespace quorvel::meetings
