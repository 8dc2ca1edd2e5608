/*
 * Fills and reads the compact list: runs_ holds the events, and each run notes where its days
 * begin in the one shared days_ array. A caller goes through add_run, add_day and end_run for one
 * event before the next, since a run ends where the following one starts. Records and JSON both
 * take their date texts from MinuteTexts, which keeps the two forms alike.
 */
#include "desktop/meetings/meeting_occurrences.hpp"

#include <algorithm>
#include <cstring>

#include "records/json.hpp"

namespace quorvel::meetings {

using namespace datetime;

void MeetingOccurrences::reserve(std::size_t runs, std::size_t days) {
  runs_.reserve(runs);
  days_.reserve(days);
}

void MeetingOccurrences::add_run(Event event) { runs_.push_back(Run{std::move(event), days_.size()}); }

void MeetingOccurrences::end_run() {
  // A run whose first equals days_.size() got no days, as with first 7 and 7 days stored. Dropping
  // it matters to starting_between, which reads each run's first and last day without checking
  // that there is one.
  if (!runs_.empty() && runs_.back().first == days_.size()) runs_.pop_back();
}

std::span<const std::int32_t> MeetingOccurrences::days(std::size_t run) const {
  // With runs starting at 0 and 3 and 5 days stored, run 0 covers indexes 0 to 2 and the last run
  // covers 3 and 4.
  const std::size_t end = run + 1 < runs_.size() ? runs_[run + 1].first : days_.size();
  return {days_.data() + runs_[run].first, end - runs_[run].first};
}

MeetingDto MeetingOccurrences::meeting(std::size_t run, Day day) const {
  const Event& e = runs_[run].event;
  const MinuteTexts texts(day, e.minute_of_day);
  std::string id;
  id.reserve(5 + e.uid.size() + 1 + sizeof texts.compact);
  id.append("mail:").append(e.uid).append("|").append(texts.compact_text());
  return MeetingDto{std::move(id), e.subject, std::string(texts.start_text()), e.location, e.link, e.category,
                    e.account};
}

std::vector<MeetingDto> MeetingOccurrences::to_list() const {
  std::vector<MeetingDto> out;
  out.reserve(days_.size());
  for (std::size_t run = 0; run < runs_.size(); ++run)
    for (const std::int32_t day : days(run)) out.push_back(meeting(run, day));
  return out;
}

std::vector<MeetingDto> MeetingOccurrences::starting_between(LocalMs from, LocalMs to) const {
  std::vector<MeetingDto> out;
  if (from > to) return out;
  for (std::size_t run = 0; run < runs_.size(); ++run) {
    const std::int32_t* begin = days_.data() + runs_[run].first;
    const std::int32_t* end = days_.data() + (run + 1 < runs_.size() ? runs_[run + 1].first : days_.size());
    const std::int64_t minute = runs_[run].event.minute_of_day;
    // The minute is the same for the whole run, so starts increase just as the days do; the binary
    // search below depends on that order.
    const auto start = [minute](std::int32_t day) { return local_at(day, minute); };
    // Most runs lie wholly before or after the stretch: their first and last days tell.
    if (start(end[-1]) < from || start(*begin) > to) continue;
    // Finds the first day starting at or after `from`, then walks on until a start passes `to`.
    // For a 09:00 run on days 10, 11 and 12, a stretch from day 10 at 09:01 to day 12 at 09:00
    // gives days 11 and 12.
    for (auto it = std::partition_point(begin, end, [&](std::int32_t day) { return start(day) < from; });
         it != end && start(*it) <= to; ++it)
      out.push_back(meeting(run, *it));
  }
  return out;
}

namespace {
// A text as write_string writes it, without its quotes.
void append_escaped(std::string& out, std::string_view text) {
  const std::size_t at = out.size();
  json::write_string(out, text);
  // The opening quote sits at the old end of `out`, not at its front, because `out` may already
  // hold text.
  out.erase(at, 1);
  out.pop_back();
}
}  // namespace

OccurrenceJsonWriter::OccurrenceJsonWriter(const MeetingOccurrences::Event& e) : minute_of_day_(e.minute_of_day) {
  head_ = "{\"id\":\"mail:";
  // The uid is only part of the id string, whose closing quote opens middle_, so it is escaped
  // without quotes of its own.
  append_escaped(head_, e.uid);
  head_ += '|';
  middle_ = "\",\"subject\":";
  json::write_string(middle_, e.subject);
  middle_ += ",\"start\":\"";
  tail_ = "\",\"location\":";
  json::write_string(tail_, e.location);
  tail_ += ",\"link\":";
  json::write_string(tail_, e.link);
  tail_ += ",\"category\":";
  json::write_string(tail_, e.category);
  tail_ += ",\"account\":";
  json::write_string(tail_, e.account);
  tail_ += '}';
}

void OccurrenceJsonWriter::write(std::string& out, Day day) const {
  const MinuteTexts texts(day, minute_of_day_);
  const std::size_t at = out.size();
  const std::size_t compact = sizeof texts.compact, start = sizeof texts.start;
  out.resize(at + head_.size() + compact + middle_.size() + start + tail_.size());
  // Taken only after the resize, which may move the buffer. The five pieces put below must add up
  // to exactly the length added there.
  char* d = out.data() + at;
  auto put = [&d](const char* p, std::size_t n) {
    std::memcpy(d, p, n);
    d += n;
  };
  put(head_.data(), head_.size());
  put(texts.compact, compact);
  put(middle_.data(), middle_.size());
  put(texts.start, start);
  put(tail_.data(), tail_.size());
}

}  // namespace quorvel::meetings
