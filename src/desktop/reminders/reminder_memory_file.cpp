#include "desktop/reminders/reminder_memory_file.hpp"

#include "desktop/paths.hpp"
#include "desktop/reminders/reminder_memory.hpp"
#include "mail/file_io.hpp"

namespace quorvel::reminders {

void load_reminder_memory(desktop::App& app) {
  const auto path = desktop::reminder_memory_path(app.platform);
  if (!path) return;
  const auto text = mail::read_whole_file(*path);
  if (!text) return;
  ReminderMemory memory = memory_from_json(*text);
  prune_memory(memory, app.platform.now_ms());
  app.reminder.with([&](desktop::ReminderState& s) {
    s.notified = std::move(memory.notified);
    s.alarm_until = std::move(memory.alarm_until);
    s.alarm_noted = std::move(memory.alarm_noted);
  });
}

void save_reminder_memory(desktop::App& app) {
  const auto path = desktop::reminder_memory_path(app.platform);
  if (!path) return;
  const std::int64_t now_ms = app.platform.now_ms();
  // Written under the lock, so that two writers (the tick and a snooze) keep the order of their states.
  auto s = app.reminder.lock();
  ReminderMemory memory{std::move(s->notified), std::move(s->alarm_until), std::move(s->alarm_noted)};
  prune_memory(memory, now_ms);
  const std::string text = memory_to_json(memory);
  s->notified = std::move(memory.notified);
  s->alarm_until = std::move(memory.alarm_until);
  s->alarm_noted = std::move(memory.alarm_noted);
  auto temporary = *path;
  temporary += ".tmp";
  // Not flushed to the disk each time: the file is replaced whole by a rename, and a memory lost to a
  // crash, or a write that fails, costs only notifications told again.
  ignore_outcome(mail::replace_file(*path, temporary, text, false));
}

}  // namespace quorvel::reminders
