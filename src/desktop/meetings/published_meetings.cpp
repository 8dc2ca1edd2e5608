#include "desktop/meetings/published_meetings.hpp"

#include <array>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "datetime/date_time.hpp"
#include "desktop/meetings/meeting_list.hpp"
#include "records/records_json.hpp"

namespace quorvel::meetings {

using namespace datetime;

namespace {

std::string start_subject_key(const MeetingDto& m) { return m.start + "|" + m.subject; }

// A mail meeting's key "{start}|{subject}": its start text is always 16 bytes without a '|', so
// the text is told apart by the start and the subject, here numbered.
struct MailKey {
  std::array<char, 16> start;
  std::uint32_t subject;
  bool operator==(const MailKey&) const = default;
};

struct MailKeyHash {
  std::size_t operator()(const MailKey& k) const {
    std::uint64_t a = 0, b = 0;
    std::memcpy(&a, k.start.data(), 8);
    std::memcpy(&b, k.start.data() + 8, 8);
    const std::uint64_t h = (a * 0x9e3779b97f4a7c15ULL) ^ (b + 0x632be59bd9b4e019ULL + (a << 6) + (a >> 2));
    return static_cast<std::size_t>(h ^ (std::uint64_t{k.subject} * 0xff51afd7ed558ccdULL));
  }
};

}  // namespace

std::vector<MeetingDto> merge_front_meetings(const std::vector<MeetingDto>* outlook,
                                             const std::vector<MeetingDto>& imported) {
  std::vector<MeetingDto> kept;
  std::unordered_set<std::string> seen;
  auto take = [&](const std::vector<MeetingDto>& list) {
    for (const auto& m : list)
      if (seen.insert(start_subject_key(m)).second) kept.push_back(clone_meeting(m));
  };
  if (outlook) take(*outlook);
  take(imported);
  return kept;
}

std::string published_meetings_json(const std::vector<MeetingDto>& front, const MeetingOccurrences& mail) {
  // Subjects by number, and how many runs have each.
  std::unordered_map<std::string_view, std::uint32_t> subject_ids;
  std::vector<std::uint32_t> run_subject(mail.run_count());
  std::vector<std::uint32_t> runs_of_subject;
  for (std::size_t run = 0; run < mail.run_count(); ++run) {
    const auto [it, added] = subject_ids.try_emplace(mail.event(run).subject, runs_of_subject.size());
    if (added) runs_of_subject.push_back(0);
    ++runs_of_subject[it->second];
    run_subject[run] = it->second;
  }

  // The keys already taken: a front meeting's key is a mail meeting's when it has '|' at byte 16 (its
  // first 16 bytes are then the start, the rest the subject).
  std::unordered_set<MailKey, MailKeyHash> taken;
  std::vector<bool> subject_taken(runs_of_subject.size(), false);
  for (const auto& m : front) {
    const std::string key = start_subject_key(m);
    if (key.size() < 17 || key[16] != '|') continue;
    const auto it = subject_ids.find(std::string_view(key).substr(17));
    if (it == subject_ids.end()) continue;
    MailKey k{{}, it->second};
    std::memcpy(k.start.data(), key.data(), 16);
    taken.insert(k);
    subject_taken[it->second] = true;
  }

  std::vector<OccurrenceJsonWriter> writers;
  writers.reserve(mail.run_count());
  std::size_t size = 2;
  for (const auto& m : front) size += meeting_to_json(m).size() + 1;
  for (std::size_t run = 0; run < mail.run_count(); ++run) {
    writers.emplace_back(mail.event(run));
    size += (writers.back().size() + 1) * mail.days(run).size();
  }

  std::string out;
  out.reserve(size);
  out.push_back('[');
  bool first = true;
  for (const auto& m : front) {
    if (!first) out.push_back(',');
    first = false;
    meeting_to_json(out, m);
  }
  for (std::size_t run = 0; run < mail.run_count(); ++run) {
    const auto days = mail.days(run);
    const std::uint32_t subject = run_subject[run];
    // Only a run whose subject another run or a front meeting has can repeat a key; and one whose
    // years wrap past 9999, which writes two days alike.
    const bool checked = runs_of_subject[subject] > 1 || subject_taken[subject] ||
                         (!days.empty() && days.back() > kLastFourDigitDay);
    const std::int32_t minute_of_day = mail.event(run).minute_of_day;
    for (const std::int32_t day : days) {
      if (checked) {
        const MinuteTexts texts(day, minute_of_day);
        MailKey k{{}, subject};
        std::memcpy(k.start.data(), texts.start, 16);
        if (!taken.insert(k).second) continue;
      }
      if (!first) out.push_back(',');
      first = false;
      writers[run].write(out, day);
    }
  }
  out.push_back(']');
  return out;
}

}  // namespace quorvel::meetings
