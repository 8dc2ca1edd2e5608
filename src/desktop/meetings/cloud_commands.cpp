/*
 * Stores a new cloud part in the mail state: the conversion runs first, its three containers are
 * moved in together, and two refreshes follow.
 */
#include "desktop/meetings/cloud_commands.hpp"

#include "desktop/meetings/cloud_events.hpp"
#include "desktop/meetings/meetings_service.hpp"

namespace quorvel::meetings {

void cloud_set_events(desktop::App& app, const std::vector<CloudEvent>& events) {
  CloudPart part = build_cloud_part(events);
  app.mail.with([&](desktop::MailState& s) {
    s.cloud_events = std::move(part.events);
    s.cloud_accounts = std::move(part.accounts);
    s.cloud_declined = std::move(part.declined);
  });
  // Comes after the store and before the update, since the mail meetings are recomputed from the
  // fields just replaced.
  refresh_mail_meetings(app);
  refresh_meetings(app);
}

void install_meetings(desktop::App& app) {
  app.dispatcher.on<desktop::cmd::CloudSetEvents>(
      [](desktop::App& a, desktop::cmd::CloudSetEvents args) -> desktop::Outcome {
        cloud_set_events(a, args.events);
        return desktop::reply::null();
      });
}

}  // namespace quorvel::meetings
