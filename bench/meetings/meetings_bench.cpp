// The meeting list's figures, each beside its peer measured in the same run:
//   - expansion: compute_meetings against libical's recurrence iterator on the same rules and the same
//     occurrences, at output sizes from 1,000 to 150,000 occurrences; series ended by COUNT and UNTIL
//     with EXDATEs; 1,000 series in New York's zone with ordinals and set positions; 1,000 weekly series begun ten years ago (≈1.2 million occurrences), also beside
//     building the seven-text records of all of them, with the memory each takes;
//   - the reminder pass over 10,000 tasks and 10,000 meetings (first and later pass) and over 150,000
//     meetings, against the pass that copied the whole meeting list and looked at every meeting;
//   - the "meetings:update" text written from the compact list, against copying and merging records.
// Goals: >= 100x libical's occurrences per second at every size; ten years < 50 ms and < 20 MB; first
// pass < 2 ms, later pass < 1 ms, 150,000 meetings < 10 ms.
//
//   meetings_bench [FIGURE...]   every figure (or those named, "memory" for the memory one), timed
//   meetings_bench --cases|--once CASE   for bench/callgrind.sh (instructions inside measured_case)
#include <libical/ical.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "../support/cases.hpp"
#include "desktop/reminder_state.hpp"
#include "desktop/meetings/meeting_alarms.hpp"
#include "ical/recurrence.hpp"
#include "desktop/meetings/meeting_list.hpp"
#include "desktop/meetings/published_meetings.hpp"
#include "desktop/reminders/reminder_loop.hpp"
#include "desktop/reminders/task_reminders.hpp"
#include "records/records_json.hpp"

using namespace quorvel;
using namespace quorvel::meetings;
using namespace quorvel::reminders;
using namespace quorvel::datetime;
using bench::Case;
using bench::Figure;
using bench::Lazy;

namespace {

const Day kToday = day_from_civil(2026, 3, 5);
const char* const kRfcDay[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};

// One series and the same rule for libical, with the days libical's iterator must leave out.
struct Series {
  MailEvent event;
  std::string rrule;
  std::vector<Day> exdays;
  std::string tzid;  // a series in its own zone: DTSTART's TZID
};

enum class Ends { never, count_until_exdates };

std::string day_text_compact(Day d) {
  const auto c = civil_from_day(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04lld%02u%02u", static_cast<long long>(c.year), c.month, c.day);
  return buf;
}

// `count` series: a third daily, a third weekly, a third monthly (days up to the 28th, so that our
// monthly count and RFC 5545's agree), intervals 1 to 3, begun in the last 60 days; or, with
// `begun_years_ago`, weekly on two days, begun that many years ago.
std::vector<Series> make_series(int count, Ends ends, int begun_years_ago = 0) {
  std::vector<Series> out;
  for (int i = 0; i < count; ++i) {
    Day first = kToday - 60 + (i * 7) % 90;
    if (begun_years_ago) first = kToday - begun_years_ago * 365 + i % 7;
    auto c = civil_from_day(first);
    if (c.day > 28) first -= c.day - 28, c = civil_from_day(first);
    const std::int64_t interval = begun_years_ago ? 1 : 1 + i % 3;
    Series s;
    s.event.uid = "series-" + std::to_string(i) + "@example.com";
    s.event.accountId = "acc";
    s.event.subject = "Reunión " + std::to_string(i);
    s.event.location = "Sala " + std::to_string(i % 10);
    s.event.link = "https://meet.example/" + std::to_string(i);
    char start[32];
    std::snprintf(start, sizeof start, "%04lld-%02u-%02uT%02d:%02d", static_cast<long long>(c.year), c.month, c.day,
                  8 + i % 10, (i * 5) % 60);
    s.event.start = start;
    RecurrenceDto rule;
    rule.interval = interval;
    s.rrule = "INTERVAL=" + std::to_string(interval);
    switch (begun_years_ago ? 1 : i % 3) {
      case 0:
        rule.freq = "daily";
        s.rrule = "FREQ=DAILY;" + s.rrule;
        break;
      case 1: {
        rule.freq = "weekly";
        const std::uint32_t a = sunday_weekday(first), b = (a + 2) % 7;
        rule.weekdays = {a, b};
        s.rrule = "FREQ=WEEKLY;" + s.rrule + ";BYDAY=" + kRfcDay[std::min(a, b)] + "," + kRfcDay[std::max(a, b)] +
                  ";WKST=MO";
        break;
      }
      default:
        rule.freq = "monthly";
        s.rrule = "FREQ=MONTHLY;" + s.rrule + ";BYMONTHDAY=" + std::to_string(c.day);
        break;
    }
    if (ends == Ends::count_until_exdates) {
      if (i % 2 == 0) {
        rule.end = "count";
        rule.count = 20 + i % 80;
        s.rrule += ";COUNT=" + std::to_string(rule.count);
      } else {
        const Day until = first + 90 + i % 200;
        rule.end = "until";
        rule.until = format_day(until);
        s.rrule += ";UNTIL=" + day_text_compact(until) + "T235959";
      }
      // Two days of the series left out: the first day and one of the later ones.
      s.exdays = {first, first + interval * 7};
      for (const Day d : s.exdays) s.event.exdates.push_back(format_day(d));
    }
    s.event.recurrence = rule;
    out.push_back(std::move(s));
  }
  return out;
}

// `count` series in New York's zone with the rules invitations carry (last Friday, every weekday, the
// last weekday of the month, weekly without weekdays), begun in the last 60 days at 09:00 there.
std::vector<Series> make_zoned_series(int count) {
  static const char* const rules[] = {"FREQ=MONTHLY;BYDAY=-1FR", "FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR",
                                      "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "FREQ=WEEKLY"};
  std::vector<Series> out;
  for (int i = 0; i < count; ++i) {
    Series s;
    s.rrule = rules[i % 4];
    // The first day the rule itself gives, so that libical's iterator starts on DTSTART too.
    ical::ExpansionLimits limits;
    limits.skip_before = (kToday - 60 + i % 90) * 86'400;
    limits.max_occurrences = 1;
    const auto walls = ical::expand_rule(*ical::parse_recurrence_rule(s.rrule), limits.skip_before - 40 * 86'400, limits);
    const Day first = walls.front() / 86'400;
    s.tzid = "America/New_York";
    s.event.uid = "zoned-" + std::to_string(i) + "@example.com";
    s.event.accountId = "acc";
    s.event.subject = "Reunión " + std::to_string(i);
    s.event.start = format_day(first) + "T09:00";
    s.event.series = "DTSTART;TZID=" + s.tzid + ":" + day_text_compact(first) + "T090000\r\nRRULE:" + s.rrule + "\r\n";
    out.push_back(std::move(s));
  }
  return out;
}

// libical: every occurrence from the first day to the horizon, with the same cap of 3000 per series
// counted as ours counts it (exdates do not count).
std::size_t expand_with_libical(const std::vector<Series>& series, Day horizon) {
  const auto h = civil_from_day(horizon);
  icaltimetype end = icaltime_null_time();
  end.year = static_cast<int>(h.year);
  end.month = static_cast<int>(h.month);
  end.day = static_cast<int>(h.day);
  end.hour = 23;
  end.minute = 59;
  std::size_t total = 0;
  for (const auto& s : series) {
    icalrecurrencetype rule = icalrecurrencetype_from_string(s.rrule.c_str());
    const auto start_ms = *parse_date_time(s.event.start);
    const auto c = civil_from_day(day_of(start_ms));
    icaltimetype dtstart = icaltime_null_time();
    dtstart.year = static_cast<int>(c.year);
    dtstart.month = static_cast<int>(c.month);
    dtstart.day = static_cast<int>(c.day);
    dtstart.hour = static_cast<int>(ms_of_day(start_ms) / 3'600'000);
    dtstart.minute = static_cast<int>(ms_of_day(start_ms) / 60'000 % 60);
    icaltimezone* zone = s.tzid.empty() ? nullptr : icaltimezone_get_builtin_timezone(s.tzid.c_str());
    if (zone != nullptr) dtstart = icaltime_set_timezone(&dtstart, zone);
    icalrecur_iterator* it = icalrecur_iterator_new(rule, dtstart);
    std::size_t made = 0;
    for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t) && made < kMaxOccurrencesPerSeries;
         t = icalrecur_iterator_next(it)) {
      // A zoned occurrence is taken to UTC, as ours are taken to the machine's zone.
      if (zone != nullptr) t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
      if (icaltime_compare(t, end) > 0) break;
      const Day d = day_from_civil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
      if (std::find(s.exdays.begin(), s.exdays.end(), d) != s.exdays.end()) continue;
      ++made;
    }
    icalrecur_iterator_free(it);
    total += made;
  }
  return total;
}

const std::vector<MailAccount>& accounts() {
  static const std::vector<MailAccount> list = [] {
    MailAccount a;
    a.id = "acc";
    a.email = "me@example.org";
    a.category = "Trabajo";
    return std::vector<MailAccount>{a};
  }();
  return list;
}

std::vector<MailEvent> events_of(const std::vector<Series>& series) {
  std::vector<MailEvent> events;
  for (const auto& s : series) events.push_back(s.event);
  return events;
}

// An expansion input: the series (for libical) and their events (for us).
struct ExpansionInput {
  std::vector<Series> series;
  std::vector<MailEvent> events;
};
using LazyInput = std::shared_ptr<Lazy<ExpansionInput>>;

LazyInput expansion_input(int count, Ends ends, int begun_years_ago = 0, bool zoned = false) {
  return std::make_shared<Lazy<ExpansionInput>>([=] {
    auto series = zoned ? make_zoned_series(count) : make_series(count, ends, begun_years_ago);
    auto events = events_of(series);
    return ExpansionInput{std::move(series), std::move(events)};
  });
}

Figure expansion_figure(const std::string& name, LazyInput input) {
  return {
      {name, "occurrences",
       [input] { return compute_meetings((**input).events, {}, accounts(), kToday).size(); }},
      {name + "-libical", "occurrences",
       [input] { return expand_with_libical((**input).series, kToday + kMeetingHorizonDays); }},
  };
}

// ---- The reminder pass

struct PassInput {
  desktop::ReminderState state;
  meetings::MeetingOccurrences mail;
  std::vector<MeetingDto> mail_records;  // what the state held before: the same meetings as records
};

// 10,000 tasks and `meetings` single meetings from mail over the next 30 days.
PassInput make_pass_input(int meetings) {
  PassInput in;
  for (int i = 0; i < 10'000; ++i) {
    TaskDto t;
    t.id = "task-" + std::to_string(i);
    t.title = "Tarea " + std::to_string(i);
    t.status = "pending";
    t.repeatEvery = i % 2 ? 30 : 0;
    t.dueAt = format_day(kToday - 5 + i % 10) + (i % 4 ? "T12:00" : "");
    if (i % 5 == 0) t.startAt = format_day(kToday - 10 + i % 7);
    if (i % 7 == 0) t.recurrence = RecurrenceDto{"weekly", 1, {1, 3, 5}, "", "", 0};
    if (i % 11 == 0) t.kind = "meeting";
    t.progress = i % 100;
    in.state.tasks.push_back(std::move(t));
  }
  in.state.task_days = task_days_of(in.state.tasks);  // as the hand-over of the list reads them
  std::vector<MailEvent> events;
  for (int i = 0; i < meetings; ++i) {
    MailEvent e;
    e.uid = "m" + std::to_string(i);
    e.accountId = "acc";
    e.subject = "Reunión " + std::to_string(i);
    e.start = format_minute_time(local_at(kToday + i % 30, 8 * 60 + i % 600));
    events.push_back(std::move(e));
  }
  in.mail = compute_meetings(events, {}, accounts(), kToday);
  in.mail_records = in.mail.to_list();
  in.state.settings.meetingAlertMinutes = 15;
  // The meeting m3 (08:03, three days ahead) is marked done.
  const MinuteTexts m3(kToday + 3, 8 * 60 + 3);
  in.state.meetings_done = {"outlook:mail:m3|" + std::string(m3.compact_text()) + ":" + std::string(m3.day_text())};
  return in;
}

const LocalMs kPassNow = local_at(kToday, 10 * 60);
constexpr std::int64_t kPassNowMs = 1'772'700'000'000;

// The pass as the tick makes it now: the snapshot read without a copy, only its meetings near now.
std::size_t pass_now(PassInput& in, std::int64_t at_ms) {
  const TickReport r = decide_tick(in.state, in.mail, kPassNow, at_ms);
  return r.notifications.size() + r.alarms.size() + 1;
}

// The pass as it was: a copy of the whole list of records, every meeting looked at.
std::size_t pass_copying(PassInput& in, std::int64_t at_ms) {
  const std::vector<MeetingDto> mail = in.mail_records;
  auto& s = in.state;
  std::vector<PendingNotification> pending;
  if (inside_work_hours(s.settings, kPassNow)) collect_task_reminders(s.tasks, kPassNow, at_ms, s.notified, pending);
  const AlarmSources sources{nullptr, s.imported_meetings, s.tasks, mail, s.meetings_done, s.settings.meetingAlertMinutes};
  return pending.size() + choose_meeting_alarms(sources, kPassNow, at_ms, s.alarm_until).size() + 1;
}

Figure pass_figure(const std::string& name, int meetings, bool later) {
  auto input = std::make_shared<Lazy<PassInput>>([meetings] { return make_pass_input(meetings); });
  // A first pass starts from empty bookkeeping; a later one from what a first pass left.
  auto reset = [input, later] {
    auto& s = (**input).state;
    s.notified.clear();
    s.alarm_until.clear();
    if (later) (void)pass_now(**input, kPassNowMs);
  };
  const std::int64_t at = later ? kPassNowMs + 20'000 : kPassNowMs;
  return {
      {name, "passes", [input, at] { return pass_now(**input, at) ? 1 : 0; }, reset},
      {name + "-copying", "passes", [input, at] { return pass_copying(**input, at) ? 1 : 0; }, reset},
  };
}

// ---- "meetings:update"

struct PublishInput {
  meetings::MeetingOccurrences mail;
  std::vector<MeetingDto> records;
  std::vector<MeetingDto> imported;
};

// The text as it was made: the state's records copied, merged through one text key each, written.
std::size_t publish_records(const PublishInput& in) {
  const std::vector<MeetingDto> mail = in.records;
  std::vector<MeetingDto> kept;
  std::unordered_set<std::string> seen;
  for (const auto* list : {&in.imported, &mail})
    for (const auto& m : *list)
      if (seen.insert(m.start + "|" + m.subject).second) kept.push_back(m);
  return meeting_list_to_json(kept).size();
}

Figure publish_figure(const std::string& name, LazyInput series) {
  auto input = std::make_shared<Lazy<PublishInput>>([series] {
    PublishInput in;
    in.mail = compute_meetings((**series).events, {}, accounts(), kToday);
    in.records = in.mail.to_list();
    for (std::size_t i = 0; i < in.records.size(); i += 1000) in.imported.push_back(in.records[i]);
    return in;
  });
  return {
      {name, "bytes",
       [input] {
         const auto& in = **input;
         return published_meetings_json(merge_front_meetings(nullptr, in.imported), in.mail).size();
       }},
      {name + "-records", "bytes", [input] { return publish_records(**input); }},
  };
}

// ---- Memory

// How far the resident memory of a child process rises while it runs `work` (bytes).
long peak_growth(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    auto kb = [](const char* field) {
      std::ifstream status("/proc/self/status");
      std::string line;
      while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
      return 0L;
    };
    malloc_trim(0);  // the memory freed before this child gives back what it holds
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present size
    const long before = kb("VmRSS:");
    work();
    const long growth = (kb("VmHWM:") - before) * 1024;
    (void)!write(fds[1], &growth, sizeof growth);
    _exit(0);
  }
  close(fds[1]);
  long growth = -1;
  if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return growth;
}

// ---- The figures and their printing

struct Figures {
  LazyInput small = expansion_input(7, Ends::never);
  LazyInput medium = expansion_input(68, Ends::never);
  LazyInput large = expansion_input(340, Ends::never);
  LazyInput full = expansion_input(1014, Ends::never);
  LazyInput ends = expansion_input(1000, Ends::count_until_exdates);
  LazyInput ten_years = expansion_input(1000, Ends::never, 10);
  LazyInput zoned = expansion_input(1000, Ends::never, 0, true);
  std::vector<Figure> all;

  Figures() {
    all = {expansion_figure("expand-1k", small),
           expansion_figure("expand-10k", medium),
           expansion_figure("expand-50k", large),
           expansion_figure("expand-150k", full),
           expansion_figure("expand-ends", ends),
           expansion_figure("expand-10y", ten_years),
           expansion_figure("expand-zoned", zoned),
           pass_figure("pass-first", 10'000, false),
           pass_figure("pass-later", 10'000, true),
           pass_figure("pass-150k", 150'000, false),
           publish_figure("publish-150k", full),
           publish_figure("publish-10y", ten_years)};
    // Building the seven-text records of the ten-year list, as the expansion did before.
    LazyInput input = ten_years;
    all[5].push_back({"expand-10y-records", "occurrences", [input] {
                        return compute_meetings((**input).events, {}, accounts(), kToday).to_list().size();
                      }});
  }
};

void print_timed(const Figure& figure) {
  std::size_t units = 0;
  const double ours = bench::best_seconds(figure[0], 5, units);
  // The peers of the ten-year figures take seconds a run: one run each.
  const int peer_rounds = figure[0].name.ends_with("-10y") ? 1 : 5;
  std::printf("%-14s %9zu %-11s %9.3f ms %12.0f /s", figure[0].name.c_str(), units, figure[0].unit.c_str(),
              ours * 1e3, units / ours);
  for (std::size_t i = 1; i < figure.size(); ++i) {
    std::size_t peer_units = 0;
    const double peer = bench::best_seconds(figure[i], peer_rounds, peer_units);
    const double ratio = (static_cast<double>(units) / ours) / (static_cast<double>(peer_units) / peer);
    std::printf("  | %s %.3f ms: %.1fx%s", figure[i].name.substr(figure[0].name.size() + 1).c_str(), peer * 1e3, ratio,
                peer_units == units || figure[0].unit == "passes" || figure[0].unit == "bytes" ? "" : " [counts differ]");
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  Figures figures;
  int code = 0;
  if (bench::answer_protocol(argc, argv, figures.all, code)) return code;
  // Figures may be picked by their first case's name; the memory figure is "memory".
  const std::vector<std::string> picked(argv + 1, argv + argc);
  const auto wanted = [&](const std::string& name) {
    return picked.empty() || std::find(picked.begin(), picked.end(), name) != picked.end();
  };
  std::printf("Ratios are ours against each peer in the same run: occurrences or bytes per second, or how\n"
              "many times faster a pass is. Goals: expansion >= 100x libical; expand-10y < 50 ms and < 20 MB;\n"
              "pass-first < 2 ms, pass-later < 1 ms, pass-150k < 10 ms.\n");
  for (const auto& figure : figures.all)
    if (wanted(figure[0].name)) print_timed(figure);
  if (!wanted("memory")) return 0;
  auto& ten_years = **figures.ten_years;
  const long ours = peak_growth([&] { (void)compute_meetings(ten_years.events, {}, accounts(), kToday); });
  const long records =
      peak_growth([&] { (void)compute_meetings(ten_years.events, {}, accounts(), kToday).to_list(); });
  std::printf("expand-10y memory: %.1f MB at the peak, against %.1f MB for the same list as records (%.1fx less)\n",
              ours / 1e6, records / 1e6, static_cast<double>(records) / static_cast<double>(ours));
  return 0;
}
