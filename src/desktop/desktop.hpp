#pragma once
// The desktop shell: the application handle with ReminderState and MailState, the command table and
// dispatcher, the window rules, the setup hook and the start-up.
#include "desktop/app.hpp"
#include "desktop/commands.hpp"
#include "desktop/dispatcher.hpp"
#include "desktop/events.hpp"
#include "desktop/paths.hpp"
#include "desktop/reminder_state.hpp"
#include "desktop/setup.hpp"
#include "desktop/startup.hpp"
#include "desktop/visibility.hpp"
#include "desktop/windows.hpp"
