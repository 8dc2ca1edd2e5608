/*
 * Lets a script set by hand what the reminder code works on: the local time, the session flag and
 * the moment a pass runs. The two controls that take a text check it before they change anything,
 * so a rejected line leaves the state as it was.
 */
#include "host/reminder_controls.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "desktop/backend/backend.hpp"
#include "datetime/date_time.hpp"
#include "desktop/reminders/reminder_loop.hpp"

namespace quorvel::host {

namespace {

// "%Y-%m-%dT%H:%M:%S" with an optional fraction of one to three digits (".5" is half a second).
std::optional<datetime::LocalMs> parse_wall_clock(std::string_view text) {
  std::string_view fraction;
  if (const auto dot = text.find('.'); dot != std::string_view::npos) {
    fraction = text.substr(dot + 1);
    text = text.substr(0, dot);
    // A bare dot is refused, and so is a fourth digit, which would meet a scale of 0 below and be
    // lost without notice.
    if (fraction.empty() || fraction.size() > 3) return std::nullopt;
  }
  auto t = datetime::parse_second_time(text);
  if (!t) return std::nullopt;
  std::int64_t ms = 0, scale = 100;
  for (char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    // The first digit counts hundreds of milliseconds: "25" gives 200 + 50 = 250, "007" gives 7.
    ms += (c - '0') * scale;
    scale /= 10;
  }
  return *t + ms;
}


}  // namespace

void install_reminder_controls(Host& host) {
  host.add_control("now", [](Host& h, std::string_view rest) -> Result<void> {
    const auto local = parse_wall_clock(trim_blanks(rest));
    if (!local) return make_error("expected a local time %Y-%m-%dT%H:%M:%S[.fff]");
    h.fake().set_advance_clock_on_sleep(false);
    h.fake().set_local_now(platform::LocalTime{std::chrono::milliseconds{*local}});
    return {};
  });
  host.add_control("session", [](Host& h, std::string_view rest) -> Result<void> {
    const auto word = trim_blanks(rest);
    if (word != "on" && word != "off") return make_error("expected on or off");
    // The old value is taken in the call that writes the new one, so a repeated `on` starts no
    // second run.
    const bool was = h.app().reminder.with([&](desktop::ReminderState& s) {
      const bool before = s.session_active;
      s.session_active = word == "on";
      return before;
    });
    // Signing in starts a mail run, as the page's set_session_active does.
    if (word == "on" && !was && h.app().steps.start_mail_sync) h.app().steps.start_mail_sync(h.app());
    return {};
  });
  // One pass of the reminder loop; what it does is printed as it happens.
  auto cycle = std::make_shared<std::int64_t>(0);
  auto steps = std::make_shared<const reminders::ReminderLoopSteps>(desktop::reminder_loop_steps());
  // The counter lives behind a shared pointer, so copies of this closure share it and passes are
  // numbered 0, 1, 2 from tick to tick.
  host.add_control("tick", [cycle, steps](Host& h, std::string_view) -> Result<void> {
    reminders::reminder_cycle(h.app(), *steps, (*cycle)++);
    return {};
  });
}

}  // namespace quorvel::host
