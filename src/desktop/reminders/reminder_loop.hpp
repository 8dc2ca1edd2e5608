#pragma once
// The reminder thread: every 20 s the Outlook meeting export (every 15th cycle, when enabled), the
// import of the iCalendar drop folder, then one reminder tick (task notifications and meeting alarms).
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "desktop/app.hpp"
#include "desktop/reminders/task_reminders.hpp"
#include "desktop/reminder_state.hpp"
#include "desktop/meetings/meeting_occurrences.hpp"
#include "records/records.hpp"

namespace quorvel::reminders {

constexpr std::chrono::seconds kReminderPeriod{20};
constexpr int kOutlookExportEveryCycles = 15;
constexpr std::chrono::milliseconds kAlarmWindowSettle{300};

// Steps of the loop that other parts of the back end provide; an empty step is skipped.
struct ReminderLoopSteps {
  std::function<void(desktop::App&)> export_outlook_calendar;
  std::function<void(desktop::App&)> import_ics_folder;
};

// What one tick decided, in the order it acted on it.
struct TickReport {
  std::vector<PendingNotification> notifications;
  std::vector<MeetingDto> alarms;
};

// What one tick decides on the locked reminder state, with the mail meetings fetched before the lock:
// the due task notifications and the meeting alarms, recorded in the state. Of the mail meetings,
// only those that start within the alarms' lead from now are looked at.
TickReport decide_tick(desktop::ReminderState& s, const meetings::MeetingOccurrences& mail, datetime::LocalMs now_local,
                       std::int64_t now_ms);

// One pass: nothing without a session; otherwise the due task notifications and meeting alarms.
TickReport reminder_tick(desktop::App& app);

// One cycle of the loop with the given cycle number (the export runs on multiples of 15).
void reminder_cycle(desktop::App& app, const ReminderLoopSteps& steps, std::int64_t cycle);

// The body of the reminder thread; never returns.
[[noreturn]] void reminder_loop(desktop::App& app, const ReminderLoopSteps& steps);

}  // namespace quorvel::reminders
