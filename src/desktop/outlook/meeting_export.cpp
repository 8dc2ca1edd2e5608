#include "desktop/outlook/meeting_export.hpp"

#include "desktop/outlook/scripts.hpp"
#include "desktop/reminders/meetings_service.hpp"
#include "records/records_json.hpp"

namespace quorvel::outlook {

namespace {

// Holds the export's turn in ReminderState for as long as it lives.
class ExportTurn {
 public:
  explicit ExportTurn(desktop::App& app) : app_(app) {
    taken_ = app_.reminder.with([](desktop::ReminderState& s) {
      if (s.outlook_export_running) return false;
      s.outlook_export_running = true;
      return true;
    });
  }
  ~ExportTurn() {
    if (taken_) app_.reminder.with([](desktop::ReminderState& s) { s.outlook_export_running = false; });
  }
  ExportTurn(const ExportTurn&) = delete;
  ExportTurn& operator=(const ExportTurn&) = delete;
  bool taken() const { return taken_; }

 private:
  desktop::App& app_;
  bool taken_ = false;
};

}  // namespace

std::vector<MeetingDto> meetings_from_run(const Result<PowershellOutput>& run) {
  if (!run || run->out.empty()) return {};
  auto list = meeting_list_from_json(run->out);
  if (!list) return {};
  return std::move(list).value();
}

void export_outlook_calendar(desktop::App& app) {
  {
    const ExportTurn turn(app);
    if (!turn.taken()) return;
    auto meetings = meetings_from_run(run_powershell(app.platform, meetings_command()));
    const std::int64_t finished = app.platform.now_ms();
    app.reminder.with([&](desktop::ReminderState& s) {
      s.outlook_meetings = std::move(meetings);
      s.last_outlook_export = finished;
    });
  }
  reminders::refresh_meetings(app);
}

}  // namespace quorvel::outlook
