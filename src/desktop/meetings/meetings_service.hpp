#pragma once
// The meeting list kept by the back end: the mail and cloud meetings cached in MailState for the day
// they were computed, and the merged list sent to the windows with "meetings:update".
#include <vector>

#include "desktop/app.hpp"
#include "datetime/date_time.hpp"
#include "desktop/meetings/meeting_list.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

// Today's local date from the platform's clock.
datetime::Day local_today(platform::Platform& platform);
datetime::LocalMs local_now_ms(platform::Platform& platform);

// Merges the Outlook (when enabled), imported and mail meetings and emits "meetings:update".
void refresh_meetings(desktop::App& app);
// The mail and cloud meetings, recomputed first when they were not computed today: the state's
// snapshot itself, shared, not a copy.
MeetingSnapshot mail_meetings(desktop::App& app);
// The dated meetings of `today` from the events stored in mail.db and the cloud part, for these
// accounts (none stored without a data folder); the store's error when mail.db cannot be opened or read.
Result<MeetingSnapshot> compute_mail_meetings(platform::Platform& platform, const std::vector<MailAccount>& accounts,
                                              const CloudMeetings& cloud, datetime::Day today);
// Recomputes the mail and cloud meetings from mail.db and the cloud part, and stores them for today.
// When mail.db cannot be read the list before stays, and is computed again at the next call.
void refresh_mail_meetings(desktop::App& app);

}  // namespace quorvel::meetings
