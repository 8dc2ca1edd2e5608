/*
 * Converts between cloud events and stored mail events. Incoming events are grouped under
 * pseudo-accounts whose ids derive from the address, with declines kept apart as pairs of uid and
 * account id. The way out looks the account and the decline up again and adds a UTC start.
 */
#include "desktop/meetings/cloud_events.hpp"

#include <unordered_set>

#include "datetime/local_zone.hpp"
#include "text/text.hpp"

namespace quorvel::meetings {

std::string cloud_account_id(std::string_view account_email) { return "cloud:" + text::unicode_lower(account_email); }

namespace {

std::string start_in(const CloudEvent& event, const datetime::LocalZone& local) {
  // The UTC text wins over the local one: at UTC+2, a startUtc of 2024-07-01T08:00Z gives 10:00
  // that day, whatever start says.
  if (const auto instant = datetime::parse_utc_minute(event.startUtc))
    return datetime::format_minute_time(datetime::to_local_ms(local.to_local(*instant)));
  return event.start;
}

}  // namespace

std::string cloud_event_start(const CloudEvent& event) { return start_in(event, datetime::LocalZone::current()); }

CloudPart build_cloud_part(const std::vector<CloudEvent>& events) {
  CloudPart part;
  // Taken once, so that the whole list is converted by the same zone.
  const datetime::LocalZone local = datetime::LocalZone::current();
  std::unordered_set<std::string> seen;
  part.events.reserve(events.size());
  for (const CloudEvent& c : events) {
    std::string id = cloud_account_id(c.accountEmail);
    // The first event of an id settles the account's address spelling and category; later
    // addresses that differ only in case join it.
    if (seen.insert(id).second) {
      MailAccount account;
      account.id = id;
      account.email = c.accountEmail;
      account.category = c.category;
      account.enabled = true;
      part.accounts.push_back(std::move(account));
    }
    // Needs its own copy of the id, which is moved into the event below.
    if (c.declined) part.declined.emplace(c.uid, id);

    MailEvent e;
    e.uid = c.uid;
    e.accountId = std::move(id);
    e.subject = c.subject;
    e.location = c.location;
    e.link = c.link;
    e.start = start_in(c, local);
    e.recurrence = c.recurrence;
    e.exdates = c.exdates;
    e.sequence = c.sequence;
    e.cancelled = c.cancelled;
    e.recurrenceId = c.recurrenceId;
    e.series = c.series;
    part.events.push_back(std::move(e));
  }
  return part;
}

std::optional<CloudEvent> events_for_export(const MailEvent& event, const AccountsById& accounts,
                                            const DeclinedPairs& declined) {
  const auto account = accounts.find(event.accountId);
  if (account == accounts.end()) return std::nullopt;
  CloudEvent c;
  c.uid = event.uid;
  c.recurrenceId = event.recurrenceId;
  c.subject = event.subject;
  c.location = event.location;
  c.link = event.link;
  c.start = event.start;
  // May come out as an empty text; start_in then falls back to start, which is why both are
  // filled.
  c.startUtc = local_to_utc_text(event.start);
  c.recurrence = event.recurrence;
  c.exdates = event.exdates;
  c.sequence = event.sequence;
  c.cancelled = event.cancelled;
  // Looked up by uid and account, so a decline covers the series and its overrides alike.
  c.declined = declined.contains({event.uid, event.accountId});
  c.accountEmail = account->second.email;
  c.category = account->second.category;
  c.series = event.series;
  return c;
}

std::string local_to_utc_text(std::string_view local) {
  const auto wall = datetime::parse_date_time(local);
  if (!wall) return "";
  const auto instant = datetime::local_to_utc(datetime::to_local_time(*wall));
  if (!instant) return "";
  return datetime::format_utc_minute(*instant);
}

}  // namespace quorvel::meetings
