#include "desktop/mail/sync.hpp"

#include <mutex>
#include <thread>
#include <utility>

#include "desktop/events.hpp"
#include "desktop/meetings/meetings_service.hpp"
#include "mail/accounts_file.hpp"
#include "mail/data_folder.hpp"
#include "mail/imap/bounded_text.hpp"
#include "mail/store/mail_db.hpp"
#include "mail/sync/account_pass.hpp"
#include "records/records_json.hpp"

namespace quorvel::mail_shell {
namespace {

using desktop::App;

// Clears the syncing flag when a run leaves by an exception; a run that ends normally hands the flag
// on itself (to the waiting run, or clears it) and releases the guard.
class SyncingFlag {
 public:
  explicit SyncingFlag(App& app) : app_(app) {}
  ~SyncingFlag() {
    if (held_) app_.mail.with([](desktop::MailState& s) { s.syncing = false; });
  }
  void release() { held_ = false; }
  SyncingFlag(const SyncingFlag&) = delete;
  SyncingFlag& operator=(const SyncingFlag&) = delete;

 private:
  App& app_;
  bool held_ = true;
};

std::string local_minutes(App& app) { return datetime::format_minute_time(meetings::local_now_ms(app.platform)); }

bool account_present(App& app, const std::string& id) {
  return app.mail.with([&](desktop::MailState& s) {
    for (const auto& a : s.accounts) {
      if (a.id == id) return true;
    }
    return false;
  });
}

// One account's pass, told to the app as it goes: progress events, and whether the account is still
// configured before each batch.
mail::SyncResult<std::vector<mail::MeetingNotice>> run_account_pass(App& app, const MailAccount& account,
                                                                    const mail::imap::Timeouts& timeouts) {
  mail::SyncContext context;
  context.account = account;
  context.data = mail::data_folder(app.platform);
  context.local_now = [&app] { return local_minutes(app); };
  context.progress = [&app](const MailProgress& p) {
    desktop::events::emit(app.platform, desktop::events::kMailProgress, mail_progress_to_json(p));
  };
  context.account_present = [&app, id = account.id] { return account_present(app, id); };
  return mail::account_pass(app.platform, std::move(context), timeouts);
}

}  // namespace

std::vector<MailAccount> clone_enabled_accounts(const std::vector<MailAccount>& accounts) {
  std::vector<MailAccount> out;
  for (const auto& a : accounts) {
    if (a.enabled) out.push_back(a);
  }
  return out;
}

platform::Notification meeting_notification(const mail::MeetingNotice& notice) {
  // "dd/MM HH:mm" when the start reads as a local time, else the start as it came.
  std::string shown = notice.start;
  if (const auto start = datetime::parse_date_time(notice.start)) {
    shown = datetime::format_day_month(datetime::day_of(*start)) + " " + datetime::format_minute_time(*start).substr(11);
  }
  return platform::Notification{"Nueva reunión por correo", notice.subject + " · " + shown, std::nullopt};
}

std::vector<platform::Notification> run_notifications(const std::vector<mail::MeetingNotice>& notices) {
  std::vector<platform::Notification> out;
  for (std::size_t i = 0; i < notices.size() && i < kMaxMeetingNotices; ++i) out.push_back(meeting_notification(notices[i]));
  if (notices.size() > kMaxMeetingNotices) {
    out.push_back({"Nuevas reuniones por correo",
                   "Y " + std::to_string(notices.size() - kMaxMeetingNotices) + " reuniones nuevas más", std::nullopt});
  }
  return out;
}

namespace {

// Writes the account list; when the file cannot be written the accounts that show no error say so,
// so that the lost write is seen rather than found at the next start.
void save_account_list(const std::optional<std::filesystem::path>& data, desktop::MailState& s) {
  auto saved = mail::save_accounts(data, s.accounts);
  if (saved) return;
  const std::string text = mail::bounded_error("No se pudo guardar la lista de cuentas (" + saved.error() + ")");
  for (auto& a : s.accounts) {
    if (a.lastError.empty()) a.lastError = text;
  }
}

// One run as its passes see it: the passes not yet ended, and what the run's end decided.
struct Run {
  App& app;
  SyncingFlag& flag;
  std::mutex handing;  // one pass hands over at a time, so that a later recomputation never gives way to an earlier one
  std::size_t remaining = 0;
  bool again = false;  // a run was asked for meanwhile: it starts with `next`
  std::vector<MailAccount> next;
};

// The end of a run, under the MailState lock: the run asked for meanwhile takes the flag over with
// the accounts as they are now; otherwise the flag is cleared.
void end_run(Run& run, desktop::MailState& s) {
  run.again = std::exchange(s.sync_pending, false);
  if (run.again) {
    run.next = clone_enabled_accounts(s.accounts);
  } else {
    s.syncing = false;
    run.flag.release();
  }
}

// Tells the windows the account list and the meetings, then shows the notifications.
void tell(App& app, const std::vector<MailAccount>& list, const std::vector<mail::MeetingNotice>& notices) {
  meetings::refresh_mail_meetings(app);
  desktop::events::emit(app.platform, desktop::events::kMailUpdated, mail_account_list_to_json(list));
  meetings::refresh_meetings(app);
  // A notification that cannot be shown changes nothing stored; the meeting is in the list.
  for (const auto& notification : run_notifications(notices)) ignore_outcome(app.platform.notify(notification));
}

// What one pass found reaches the user as soon as it ends: its outcome in the account, the list
// saved, the meetings recomputed and sent, its notifications. The last pass to end ends the run.
void hand_over(Run& run, const MailAccount& account, mail::SyncResult<std::vector<mail::MeetingNotice>> result) {
  App& app = run.app;
  std::lock_guard one_at_a_time(run.handing);
  const auto data = mail::data_folder(app.platform);
  std::vector<mail::MeetingNotice> notices;
  const auto list = app.mail.with([&](desktop::MailState& s) {
    for (auto& a : s.accounts) {
      if (a.id != account.id) continue;
      a.lastSync = app.platform.now_ms();
      a.lastError = result ? "" : mail::bounded_error(mail::failure_text(result.failure()));
      if (result) notices = std::move(*result);
      break;
    }
    if (--run.remaining == 0) end_run(run, s);
    save_account_list(data, s);
    return s.accounts;
  });
  tell(app, list, notices);
}

}  // namespace

void sync_all(App& app) {
  const mail::imap::Timeouts timeouts = app.mail_timeouts;
  std::vector<MailAccount> accounts;
  const bool started = app.mail.with([&](desktop::MailState& s) {
    if (s.syncing) {
      s.sync_pending = true;
      return false;
    }
    s.syncing = true;
    accounts = clone_enabled_accounts(s.accounts);
    return true;
  });
  if (!started) return;
  SyncingFlag flag(app);
  const auto data = mail::data_folder(app.platform);
  for (;;) {
    Run run{app, flag, {}, accounts.size(), false, {}};
    auto db = mail::open_mail_db(data);
    if (!db) {
      // Nothing is saved or told: the accounts show the store's error until a run gets through.
      app.mail.with([&](desktop::MailState& s) {
        for (auto& a : s.accounts) a.lastError = mail::bounded_error(db.error());
        end_run(run, s);
      });
    } else if (accounts.empty()) {
      tell(app, app.mail.with([&](desktop::MailState& s) {
        end_run(run, s);
        save_account_list(data, s);
        return s.accounts;
      }), {});
    } else {
      std::vector<std::jthread> passes;
      for (const auto& account : accounts) {
        passes.emplace_back([&run, &account, &timeouts] { hand_over(run, account, run_account_pass(run.app, account, timeouts)); });
      }
    }
    if (!run.again) return;
    accounts = std::move(run.next);
  }
}

void spawn_sync(App& app) {
  desktop::start_thread(app, [](App& a) { sync_all(a); });
}

void autosync_round(App& app) {
  if (desktop::is_session_active(app)) sync_all(app);
}

void mail_autosync_loop(App& app) {
  app.platform.sleep_for(kFirstAutoSync);
  for (;;) {
    autosync_round(app);
    app.platform.sleep_for(kAutoSyncPeriod);
  }
}

}  // namespace quorvel::mail_shell
