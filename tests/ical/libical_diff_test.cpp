// Our expansion against libical's, over ten years: the examples of RFC 5545 (3.8.5.3) and rules real
// invitations carry, and the instants of zoned wall times around each zone's clock changes.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <string>
#include <vector>

#include "datetime/date_time.hpp"
#include "ical/recurrence.hpp"
#include "ical/time_zones.hpp"
#include "tz_guard.hpp"

namespace quorvel::ical {
namespace {

// 3653 days is the length of ten years that hold three leap days, as 2024 to 2033 do. Ten years
// with two leap days are covered with a day to spare.
constexpr std::int64_t kTenYears = 3653LL * 86400;

// The seconds are written as a fixed "00", so only times on a whole minute survive the trip. Each
// start in the table below is on one, which lets these texts be compared with libical's.
std::string basic(WallSeconds t) {
  const std::string text = datetime::format_compact_minute(t * 1000);  // YYYYMMDDHHMM
  return text.substr(0, 8) + "T" + text.substr(8, 4) + "00";
}

// A rule or start that cannot be parsed gives the single entry "unreadable". An empty list would
// pass unnoticed if libical also returned nothing.
std::vector<std::string> ours(const char* rule, const char* start) {
  const auto parsed = parse_recurrence_rule(rule);
  const auto begin = parse_ics_time(start);
  if (!parsed || !begin) return {"unreadable"};
  ExpansionLimits limits;
  limits.last = begin->value + kTenYears;
  // A date-only UNTIL holds for its whole day, so its limit is 23:59:59, which is 86399 seconds
  // after midnight. An UNTIL with a time is used as it is.
  if (parsed->until) limits.until = parsed->until->is_date ? parsed->until->value + 86399 : parsed->until->value;
  std::vector<std::string> out;
  for (const WallSeconds t : expand_rule(*parsed, begin->value, limits)) out.push_back(basic(t));
  return out;
}

std::vector<std::string> theirs(const char* rule, const char* start) {
  const icalrecurrencetype recur = icalrecurrencetype_from_string(rule);
  const icaltimetype begin = icaltime_from_string(start);
  // The end of the range is computed by the same parser and constant as in ours(), so both lists
  // are cut at the same wall time.
  const WallSeconds last = parse_ics_time(start)->value + kTenYears;
  icalrecur_iterator* it = icalrecur_iterator_new(recur, begin);
  std::vector<std::string> out;
  if (it == nullptr) return out;
  // libical signals the end of a rule with COUNT or UNTIL by a null time. Endless rules such as
  // FREQ=YEARLY leave through the break below instead.
  for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
    // The returned text lies in a buffer that libical manages and reuses, so it is copied into a
    // string at once and not freed here.
    const std::string text = icaltime_as_ical_string(t);
    if (parse_ics_time(text)->value > last) break;
    out.push_back(text);
  }
  // Both ways out of the loop, the null time and the break, reach this line, so the iterator is
  // released once in either case.
  icalrecur_iterator_free(it);
  return out;
}

TEST(AgainstLibical, RuleExpansionOverTenYears) {
  struct Case {
    const char* rule;
    const char* start;
  };
  // The pair ending at 095959 and 100000 on 1 January 2025 straddles one occurrence. That
  // Wednesday lies in the week of 30 December, 52 weeks after the starting week, so INTERVAL=2
  // takes it, at 10:00. The first rule must leave it out and the second must keep it.
  const Case cases[] = {
      // RFC 5545, section 3.8.5.3 (floating times; the zone part is checked below).
      {"FREQ=DAILY;COUNT=10", "19970902T090000"},
      {"FREQ=DAILY;UNTIL=19971224T000000", "19970902T090000"},
      {"FREQ=DAILY;INTERVAL=2", "19970902T090000"},
      {"FREQ=DAILY;INTERVAL=10;COUNT=5", "19970902T090000"},
      {"FREQ=YEARLY;UNTIL=20000131T140000;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA", "19980101T090000"},
      {"FREQ=DAILY;UNTIL=20000131T140000;BYMONTH=1", "19980101T090000"},
      {"FREQ=WEEKLY;COUNT=10", "19970902T090000"},
      {"FREQ=WEEKLY;UNTIL=19971224T000000", "19970902T090000"},
      {"FREQ=WEEKLY;INTERVAL=2;WKST=SU", "19970902T090000"},
      {"FREQ=WEEKLY;UNTIL=19971007T000000;WKST=SU;BYDAY=TU,TH", "19970902T090000"},
      {"FREQ=WEEKLY;COUNT=10;WKST=SU;BYDAY=TU,TH", "19970902T090000"},
      {"FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000;WKST=SU;BYDAY=MO,WE,FR", "19970901T090000"},
      {"FREQ=WEEKLY;INTERVAL=2;COUNT=8;WKST=SU;BYDAY=TU,TH", "19970902T090000"},
      {"FREQ=MONTHLY;COUNT=10;BYDAY=1FR", "19970905T090000"},
      {"FREQ=MONTHLY;UNTIL=19971224T000000;BYDAY=1FR", "19970905T090000"},
      {"FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU", "19970907T090000"},
      {"FREQ=MONTHLY;COUNT=6;BYDAY=-2MO", "19970922T090000"},
      {"FREQ=MONTHLY;BYMONTHDAY=-3", "19970928T090000"},
      {"FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15", "19970902T090000"},
      {"FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1", "19970930T090000"},
      {"FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15", "19970910T090000"},
      {"FREQ=MONTHLY;INTERVAL=2;BYDAY=TU", "19970902T090000"},
      {"FREQ=YEARLY;COUNT=10;BYMONTH=6,7", "19970610T090000"},
      {"FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3", "19970310T090000"},
      {"FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200", "19970101T090000"},
      {"FREQ=YEARLY;BYDAY=20MO", "19970519T090000"},
      {"FREQ=YEARLY;BYMONTH=3;BYDAY=TH", "19970313T090000"},
      {"FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8", "19970605T090000"},
      {"FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13", "19980213T090000"},
      {"FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13", "19970913T090000"},
      {"FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8", "19961105T090000"},
      {"FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3", "19970904T090000"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2", "19970929T090000"},
      {"FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5", "20070115T090000"},
      {"FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO", "19970805T090000"},
      {"FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU", "19970805T090000"},
      // Our own: the 31st, 29 February, ordinals, set positions, weekdays, UNTIL on either side of midnight.
      {"FREQ=MONTHLY;COUNT=12", "20240131T100000"},
      {"FREQ=MONTHLY;BYMONTHDAY=31", "20240131T100000"},
      {"FREQ=YEARLY", "20240229T100000"},
      {"FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=-1", "20240229T100000"},
      {"FREQ=MONTHLY;BYDAY=-1FR", "20240126T100000"},
      {"FREQ=MONTHLY;BYDAY=2TU;COUNT=20", "20240109T100000"},
      {"FREQ=MONTHLY;BYDAY=5MO", "20240129T100000"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "20240131T100000"},
      {"FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=1,-1;COUNT=30", "20240101T100000"},
      {"FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", "20240101T100000"},
      {"FREQ=DAILY;INTERVAL=3;BYDAY=SA,SU", "20240106T100000"},
      {"FREQ=WEEKLY;BYDAY=MO,WE,FR;INTERVAL=2;UNTIL=20250101T095959", "20240101T100000"},
      {"FREQ=WEEKLY;BYDAY=MO,WE,FR;INTERVAL=2;UNTIL=20250101T100000", "20240101T100000"},
      {"FREQ=DAILY;UNTIL=20240301T235959", "20240201T233000"},
      {"FREQ=DAILY;UNTIL=20240302T000000", "20240201T233000"},
      {"FREQ=YEARLY;BYMONTH=3,10;BYDAY=-1SU", "20240331T020000"},
      {"FREQ=YEARLY;BYMONTH=11;BYDAY=1SU", "20241103T020000"},
      {"FREQ=YEARLY;BYMONTH=3;BYDAY=2SU", "20240310T020000"},
      {"FREQ=MONTHLY;INTERVAL=3;BYMONTHDAY=1,-1;COUNT=25", "20240101T080000"},
  };
  for (const Case& c : cases) EXPECT_EQ(ours(c.rule, c.start), theirs(c.rule, c.start)) << c.rule << " from " << c.start;
}

// Wall times of a zone through the hours around its clock changes, ten years of them: the same instants.
TEST(AgainstLibical, ZonedWallTimesAsInstants) {
  // Set before LocalZone::current() is called, so that the local zone handed to the conversions
  // below is UTC and not the machine's own.
  testing::ScopedTz tz("UTC");
  const auto local = datetime::LocalZone::current();
  // The zones cover both hemispheres and offsets that are not whole hours, such as +03:30 in
  // Tehran and +12:45 in the Chatham Islands.
  for (const char* name : {"America/New_York", "Europe/Madrid", "Australia/Sydney", "America/Sao_Paulo", "Asia/Tehran",
                           "Pacific/Chatham", "Europe/London"}) {
    icaltimezone* theirs_zone = icaltimezone_get_builtin_timezone(name);
    ASSERT_NE(theirs_zone, nullptr) << name;
    // The two years are the first and last that the loop below walks through; widening the loop
    // means widening them too.
    const Zone zone = Zone::resolve(name, {}, 2024, 2033);
    int checked = 0;
    // The step is in wall seconds, where a day is 86400 long even when the clocks change, so wall
    // stays at midnight throughout.
    for (WallSeconds wall = *datetime::parse_date_time("2024-01-01T00:00") / 1000;
         wall < *datetime::parse_date_time("2034-01-01T00:00") / 1000; wall += 86400) {
      // Each day's 02:30, its noon and the hour after midnight: the changes fall among them.
      for (const std::int64_t at : {2 * 3600 + 1800, 12 * 3600, 3600}) {
        const WallSeconds t = wall + at;
        icaltimetype it = icaltime_from_string(basic(t).c_str());
        // This attaches the zone without moving the clock reading; the conversion to an instant
        // happens in the next call.
        it = icaltime_set_timezone(&it, theirs_zone);
        const std::int64_t expected = icaltime_as_timet_with_zone(it, theirs_zone);
        const std::int64_t got = zone.to_utc(t, local).time_since_epoch().count();
        // Inside a skipped hour the readings may differ by the gap: only times that exist are compared.
        icaltimetype back = icaltime_from_timet_with_zone(static_cast<time_t>(expected), 0, theirs_zone);
        // The instant is turned back into a wall time to find out whether the reading exists.
        // 02:30 on 31 March 2024 in Madrid was skipped, so it comes back as another hour and the
        // comparison below passes over it.
        std::string back_text = icaltime_as_ical_string(back);
        if (back_text.ends_with('Z')) back_text.pop_back();  // libical marks it so, whatever its zone
        if (back_text != basic(t)) continue;
        // A time that occurs twice is the first of them (RFC 5545, 3.3.5); libical takes the second.
        const bool twice = zone.to_wall(datetime::UtcTime{std::chrono::seconds{got + 3600}}, local) == t;
        // In New York 01:00 on 3 November 2024 occurs at 05:00 and again at 06:00 UTC. Here got is
        // 05:00 and an hour later reads 01:00 again, so twice is true and libical's 06:00 is moved
        // back by 3600 seconds before comparing.
        EXPECT_EQ(got, twice ? expected - 3600 : expected) << name << " " << basic(t);
        ++checked;
      }
    }
    // 3653 days with three times each make 10959 readings. Requiring more than 10000 shows that
    // the continue above dropped just a small part and that the comparison really ran.
    EXPECT_GT(checked, 10000) << name;
  }
}

}  // namespace
}  // namespace quorvel::ical
