/*
 * Reads the tasks, settings and finished meetings from one CommandArgs into a Reminders value.
 * They are read in turn, and the first failure ends the read with its own error, so no partly
 * filled value is returned.
 */
#pragma once
// The arguments of update_reminders, read the way its command reads them.
#include <optional>
#include <string>
#include <vector>

#include "records/command_args.hpp"
#include "records/records_json.hpp"

namespace quorvel::test {

struct Reminders {
  std::vector<TaskDto> tasks;
  SettingsDto settings;
  std::optional<std::vector<std::string>> done;
  bool operator==(const Reminders&) const = default;
};

inline Result<Reminders> read_reminders(const CommandArgs& args) {
  auto tasks = args.required("tasks", task_list_from_value);
  if (!tasks) return make_error(tasks.error());
  auto settings = args.required("settings", settings_from_arg);
  if (!settings) return make_error(settings.error());
  auto done = args.optional("meetingsDone", string_list_from_value);
  // Only a failed read stops here; the done field itself is optional and may stay empty.
  if (!done) return make_error(done.error());
  return Reminders{std::move(*tasks), std::move(*settings), std::move(*done)};
}

}  // namespace quorvel::test
