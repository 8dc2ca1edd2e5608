#pragma once
// The dated meetings of the mail and cloud events, held compactly: the texts of each event once, and
// its occurrences as one run of days. The meeting list they stand for is every run's occurrences in
// run order, each run's days in increasing order. A meeting's record is made only for the few that
// are handed out (an alarm, a test); the list's JSON is written straight from this form.
//
// The mail state keeps one list as an immutable shared snapshot (MeetingSnapshot), replaced whole
// when it is recomputed, so that its readers share it without copying it.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "datetime/date_time.hpp"
#include "records/records.hpp"

namespace quorvel::meetings {

class MeetingOccurrences {
 public:
  // What the occurrences of one event share: the event's texts, its account's, and the start's time
  // of day.
  struct Event {
    std::string uid;
    std::string subject;
    std::string location;
    std::string link;
    std::string category;  // the account's category
    std::string account;   // the account's e-mail address
    std::int32_t minute_of_day = 0;
  };

  // Room for this many runs and days.
  void reserve(std::size_t runs, std::size_t days);
  // A new run for `event`; its days follow with add_day.
  void add_run(Event event);
  // Appends a day to the last run: after its days before, within the 32-bit range of days.
  void add_day(datetime::Day day) { days_.push_back(static_cast<std::int32_t>(day)); }
  // Drops the last run when no day was added to it.
  void end_run();

  std::size_t size() const { return days_.size(); }
  bool empty() const { return days_.empty(); }
  std::size_t run_count() const { return runs_.size(); }
  const Event& event(std::size_t run) const { return runs_[run].event; }
  std::span<const std::int32_t> days(std::size_t run) const;

  // The occurrence on `day` of a run as a record: id "mail:{uid}|{%Y%m%d%H%M}", the event's subject,
  // location and link, start "%Y-%m-%dT%H:%M", the account's category and e-mail.
  MeetingDto meeting(std::size_t run, datetime::Day day) const;
  // The whole list as records.
  std::vector<MeetingDto> to_list() const;
  // The occurrences whose start lies from `from` to `to` (local wall-clock times, both included), as
  // records, in list order. Only the runs' days in that stretch are looked at.
  std::vector<MeetingDto> starting_between(datetime::LocalMs from, datetime::LocalMs to) const;

 private:
  struct Run {
    Event event;
    std::size_t first = 0;  // its days are days_[first] up to the next run's first
  };
  std::vector<Run> runs_;
  std::vector<std::int32_t> days_;
};

using MeetingSnapshot = std::shared_ptr<const MeetingOccurrences>;

// Writes the occurrences of one run exactly as meeting_to_json writes their records; the texts the
// occurrences share are escaped once, here.
class OccurrenceJsonWriter {
 public:
  explicit OccurrenceJsonWriter(const MeetingOccurrences::Event& event);
  void write(std::string& out, datetime::Day day) const;
  // The length of each occurrence's text.
  std::size_t size() const { return head_.size() + 12 + middle_.size() + 16 + tail_.size(); }

 private:
  std::string head_;    // {"id":"mail:{uid}|
  std::string middle_;  // ","subject":"…","start":"
  std::string tail_;    // ","location":"…","link":"…","category":"…","account":"…"}
  std::int32_t minute_of_day_;
};

}  // namespace quorvel::meetings
