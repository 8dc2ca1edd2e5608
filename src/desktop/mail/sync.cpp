#include "desktop/mail/sync.hpp"

#include <thread>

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

// Clears the syncing flag on every way out of a run.
class SyncingFlag {
 public:
  explicit SyncingFlag(App& app) : app_(app) {}
  ~SyncingFlag() {
    app_.mail.with([](desktop::MailState& s) { s.syncing = false; });
  }
  SyncingFlag(const SyncingFlag&) = delete;
  SyncingFlag& operator=(const SyncingFlag&) = delete;

 private:
  App& app_;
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

void sync_all(App& app) {
  const mail::imap::Timeouts timeouts = app.mail_timeouts;
  std::vector<MailAccount> accounts;
  const bool started = app.mail.with([&](desktop::MailState& s) {
    if (s.syncing) return false;
    s.syncing = true;
    accounts = clone_enabled_accounts(s.accounts);
    return true;
  });
  if (!started) return;
  std::optional<SyncingFlag> flag(std::in_place, app);

  const auto data = mail::data_folder(app.platform);
  auto db = mail::open_mail_db(data);
  if (!db) {
    app.mail.with([&](desktop::MailState& s) {
      for (auto& a : s.accounts) a.lastError = mail::bounded_error(db.error());
    });
    return;
  }
  // Each account's result is recorded as its pass ends; the notices are taken in account order.
  std::vector<std::vector<mail::MeetingNotice>> found(accounts.size());
  {
    std::vector<std::jthread> passes;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
      passes.emplace_back([&, i] {
        const MailAccount& account = accounts[i];
        auto result = run_account_pass(app, account, timeouts);
        app.mail.with([&](desktop::MailState& s) {
          for (auto& a : s.accounts) {
            if (a.id != account.id) continue;
            a.lastSync = app.platform.now_ms();
            a.lastError = result ? "" : mail::bounded_error(mail::failure_text(result.failure()));
            if (result) found[i] = std::move(*result);
            break;
          }
        });
      });
    }
  }
  std::vector<mail::MeetingNotice> notices;
  for (auto& list : found) notices.insert(notices.end(), list.begin(), list.end());
  flag.reset();
  const auto list = app.mail.with([&](desktop::MailState& s) {
    (void)mail::save_accounts(data, s.accounts);
    return s.accounts;
  });
  meetings::refresh_mail_meetings(app);
  desktop::events::emit(app.platform, desktop::events::kMailUpdated, mail_account_list_to_json(list));
  meetings::refresh_meetings(app);
  for (const auto& notification : run_notifications(notices)) (void)app.platform.notify(notification);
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
