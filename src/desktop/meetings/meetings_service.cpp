/*
 * Keeps the mail and cloud meetings in the mail state together with the day they were computed
 * for, and sends the merged list to the windows. Readers go through mail_meetings, which
 * recomputes a list from another day before handing out the snapshot. The recomputation copies its
 * inputs from the state, does the slow work outside it, and then goes back in to store the result.
 */
#include "desktop/meetings/meetings_service.hpp"

#include "desktop/events.hpp"
#include "desktop/meetings/meeting_list.hpp"
#include "desktop/meetings/published_meetings.hpp"
#include "mail/data_folder.hpp"
#include "mail/store/mail_db.hpp"
#include "records/records_json.hpp"

namespace quorvel::meetings {

using namespace datetime;

LocalMs local_now_ms(platform::Platform& platform) { return platform.local_now().time_since_epoch().count(); }

Day local_today(platform::Platform& platform) { return day_of(local_now_ms(platform)); }

namespace {

std::chrono::local_days as_local_days(Day day) { return std::chrono::local_days{std::chrono::days{day}}; }

}  // namespace

void refresh_meetings(desktop::App& app) {
  const MeetingSnapshot mail = mail_meetings(app);
  // Only the copying happens inside the reminder state; the JSON is built and sent after leaving
  // it.
  const auto front = app.reminder.with([&](desktop::ReminderState& s) {
    return merge_front_meetings(s.settings.outlookEnabled ? &s.outlook_meetings : nullptr, s.imported_meetings);
  });
  desktop::events::emit(app.platform, desktop::events::kMeetingsUpdate, published_meetings_json(front, *mail));
}

MeetingSnapshot mail_meetings(desktop::App& app) {
  // An unset day counts as stale too, which is how a failed read leads to another try. The state
  // is left before the refresh, which enters it again itself.
  const bool stale = app.mail.with([&](desktop::MailState& s) {
    return !s.meetings_day || *s.meetings_day != as_local_days(local_today(app.platform));
  });
  if (stale) refresh_mail_meetings(app);
  return app.mail.with([](desktop::MailState& s) { return s.meeting_list; });
}

Result<MeetingSnapshot> compute_mail_meetings(platform::Platform& platform, const std::vector<MailAccount>& accounts,
                                              const CloudMeetings& cloud, Day today) {
  std::vector<MailEvent> stored;
  DeclinedSet declined;
  // Without a data folder there is no mail store, and only the cloud part.
  if (const auto data = mail::data_folder(platform)) {
    auto db = mail::open_mail_db(data);
    // An error in any of the three reads ends the computation, so a list is never built from
    // events without their declined replies.
    if (!db) return db;
    auto events = mail::load_events(*db);
    if (!events) return events;
    auto replies = mail::declined_set(*db);
    if (!replies) return replies;
    stored = std::move(*events);
    declined = std::move(*replies);
  }
  const auto merged = merge_meeting_sources(std::move(stored), std::move(declined), accounts, cloud);
  return std::make_shared<const MeetingOccurrences>(
      compute_meetings(merged.events, merged.declined, merged.accounts, today));
}

void refresh_mail_meetings(desktop::App& app) {
  std::vector<MailAccount> accounts;
  CloudMeetings cloud;
  app.mail.with([&](desktop::MailState& s) {
    accounts = s.accounts;
    cloud = CloudMeetings{s.cloud_events, s.cloud_accounts, s.cloud_declined};
  });
  // Read once, so that the list and the day stored with it agree. If the work starts at 23:59 and
  // ends after midnight, the list is stored under the old day and the next mail_meetings call
  // computes it again.
  const Day today = local_today(app.platform);
  auto meetings = compute_mail_meetings(app.platform, accounts, cloud, today);
  // A store that cannot be read is no empty list: the one before stays until a read succeeds.
  if (!meetings) {
    app.mail.with([&](desktop::MailState& s) { s.meetings_day.reset(); });
    return;
  }

  // The list is replaced whole; whoever holds the one before keeps it as it was.
  app.mail.with([&](desktop::MailState& s) {
    // List and day change in the same step; otherwise a reader could find today's date beside
    // yesterday's list.
    s.meeting_list = std::move(*meetings);
    s.meetings_day = as_local_days(today);
  });
}

}  // namespace quorvel::meetings
