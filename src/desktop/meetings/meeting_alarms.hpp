#pragma once
// The meeting half of a reminder tick: the candidate meetings and their order, the de-duplication,
// the done marks, the alarm window and the bookkeeping that lets each meeting ring once (or again
// after a snooze).
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "datetime/date_time.hpp"
#include "desktop/reminders/task_reminders.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

// The value of alarm_until once a meeting has rung.
constexpr std::int64_t kRang = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kDefaultMeetingMinutes = 9 * 60;

// A meeting-kind task occurring today, as the meeting the alarms look at.
MeetingDto meeting_of_task(const TaskDto& task, datetime::Day today);

// The meeting-kind tasks that occur today, in task order.
std::vector<MeetingDto> meetings_of_tasks_today(const std::vector<TaskDto>& tasks, datetime::Day today);

struct AlarmSources {
  const std::vector<MeetingDto>* outlook = nullptr;  // none while Outlook is off
  const std::vector<MeetingDto>& imported;
  const std::vector<TaskDto>& tasks;
  const std::vector<MeetingDto>& mail;
  const std::vector<std::string>& meetings_done;
  std::int64_t alert_minutes = 0;
};

// The lead of the alarms: meetingAlertMinutes when above 0, else none; in milliseconds.
std::int64_t alarm_lead_ms(std::int64_t alert_minutes);

// The meetings whose alarm must ring at this tick, in candidate order; each is recorded in
// `alarm_until` as rung. A meeting can ring only while its start lies from now to now + the lead,
// so a list may leave out every meeting that starts elsewhere without changing the outcome.
std::vector<MeetingDto> choose_meeting_alarms(const AlarmSources& sources, datetime::LocalMs now_local, std::int64_t now_ms,
                                              reminders::InstantMap& alarm_until);

// The end of a snooze of `minutes` (at least 1) from now_ms.
std::int64_t snooze_end(std::int64_t now_ms, std::int64_t minutes);

}  // namespace quorvel::meetings
