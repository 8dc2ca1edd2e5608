/*
 * Runs the meeting script and puts the parsed list into the shared reminder state, then refreshes
 * the merged meetings. The turn covers both the run and the storing, and is given back before the
 * refresh.
 */
#include "desktop/outlook/meeting_export.hpp"

#include "desktop/outlook/run_turn.hpp"
#include "desktop/outlook/scripts.hpp"
#include "desktop/meetings/meetings_service.hpp"
#include "records/records_json.hpp"

namespace quorvel::outlook {

std::vector<MeetingDto> meetings_from_run(const Result<PowershellOutput>& run) {
  if (!run || run->out.empty()) return {};
  auto list = meeting_list_from_json(run->out);
  if (!list) return {};
  return std::move(list).value();
}

void export_outlook_calendar(desktop::App& app) {
  {
    const RunTurn turn(app, &desktop::ReminderState::outlook_export_running);
    if (!turn.taken()) return;
    auto meetings = meetings_from_run(run_powershell(app.platform, meetings_command()));
    const std::int64_t finished = app.platform.now_ms();
    // List and time change under one access. A failed run also replaces the earlier list, with an
    // empty one.
    app.reminder.with([&](desktop::ReminderState& s) {
      s.outlook_meetings = std::move(meetings);
      s.last_outlook_export = finished;
    });
  }
  meetings::refresh_meetings(app);
}

}  // namespace quorvel::outlook
