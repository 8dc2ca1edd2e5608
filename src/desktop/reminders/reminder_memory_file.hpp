#pragma once
// The reminders' memory in the data folder (reminders.json), read at start and written whenever a
// reminder is said, an alarm rings or is snoozed.
#include "desktop/app.hpp"

namespace quorvel::reminders {

// Puts the stored memory into the reminder state; without a file, or with one that cannot be read,
// the state starts empty as before.
void load_reminder_memory(desktop::App& app);

// Writes the state's memory, left without what can no longer hold a reminder back; a failure leaves
// the file as it was.
void save_reminder_memory(desktop::App& app);

}  // namespace quorvel::reminders
