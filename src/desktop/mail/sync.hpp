#pragma once
// Synchronisation runs of every enabled account: one at a time (the syncing flag), started by the
// auto-sync thread, by the commands (`spawn_sync`) and when a user signs in. The passes of a run's
// accounts go side by side, and each hands its outcome, meetings and notifications over as it ends;
// a run asked for during another waits for it (one at most) instead of being dropped.
#include <string>
#include <vector>

#include "desktop/app.hpp"
#include "mail/imap/tls_stream.hpp"
#include "mail/sync/context.hpp"

namespace quorvel::mail_shell {

inline constexpr std::chrono::seconds kFirstAutoSync{5};
inline constexpr std::chrono::seconds kAutoSyncPeriod{180};

// One run on the calling thread, with the app's IMAP time-outs; when another run is going it marks
// one as waiting and returns at once: the going run's thread runs it next, with the accounts as they
// are then.
void sync_all(desktop::App& app);
// Starts one run on a detached thread of its own and returns at once.
void spawn_sync(desktop::App& app);
// One round of the auto-sync thread: a run when a user is signed in.
void autosync_round(desktop::App& app);
// The auto-sync thread: 5 s, then a round every 180 s; never returns.
void mail_autosync_loop(desktop::App& app);

// The copies of the enabled accounts, in list order.
std::vector<MailAccount> clone_enabled_accounts(const std::vector<MailAccount>& accounts);
// "Nueva reunión por correo" with "{subject} · {dd/mm HH:MM}" (the start as it came when unreadable).
platform::Notification meeting_notification(const mail::MeetingNotice& notice);

// A run shows one notification per new meeting up to this many (more than a day's new invitations
// of any real mailbox), and says the rest in one.
inline constexpr std::size_t kMaxMeetingNotices = 20;
// The notifications of a run's notices: the first kMaxMeetingNotices, then "Nuevas reuniones por
// correo" with "Y {n} reuniones nuevas más" for the rest.
std::vector<platform::Notification> run_notifications(const std::vector<mail::MeetingNotice>& notices);

}  // namespace quorvel::mail_shell
