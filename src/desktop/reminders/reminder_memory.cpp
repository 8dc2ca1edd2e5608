/*
 * Reminder marks are aged out here and turned into JSON text and back. Pruning also gives every
 * alarm mark the noting time that both its own expiry test and the JSON reader rely on, so it
 * belongs before writing. Reading is tolerant: a bad entry is skipped and the others are kept, and
 * the caller prunes the result against the current time.
 */
#include "desktop/reminders/reminder_memory.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "datetime/date_time.hpp"
#include "desktop/meetings/meeting_alarms.hpp"
#include "records/json.hpp"

namespace quorvel::reminders {

namespace {

// The repeat interval a task reminder key ends with (":<minutes>"), in ms; none for the daily range key.
std::optional<std::int64_t> key_interval_ms(std::string_view key) {
  // The last colon is the one that counts, since the id or the date text may contain others.
  // "task:a1:2025-03-04:20160" gives 20,160 minutes, or 1,209,600,000 ms.
  // "task:a1:range:2025-03-04" gives none, because the number ends at the first hyphen and not at
  // the end of the text.
  const auto colon = key.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto digits = key.substr(colon + 1);
  std::int64_t minutes = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), minutes);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return datetime::saturating_mul(minutes, datetime::kMsPerMinute);
}

// Numbers above kRang are refused before the cast, which keeps the result in the signed range.
// kRang itself is accepted.
std::optional<std::int64_t> instant_of(const json::Value* v) {
  if (!v || !v->is_number() || !v->as_number().is_integer()) return std::nullopt;
  const auto& n = v->as_number();
  if (n.is_negative()) return n.negative_value();
  if (n.unsigned_value() > static_cast<std::uint64_t>(meetings::kRang)) return std::nullopt;
  return static_cast<std::int64_t>(n.unsigned_value());
}

}  // namespace

void prune_memory(ReminderMemory& memory, std::int64_t now_ms) {
  std::erase_if(memory.notified, [&](const auto& entry) {
    // With a 14-day interval, a mark kept for only a week would vanish on day 7 and the reminder
    // would be told a week early.
    const std::int64_t keep = std::max(kKeepNotifiedMs, key_interval_ms(entry.first).value_or(0));
    return datetime::saturating_sub(now_ms, entry.second) >= keep;
  });
  // This has to run before the erasing below, which uses the result of find without testing it. An
  // existing note keeps its time, so repeated saves do not extend the life of a rung mark.
  for (const auto& [id, until] : memory.alarm_until) memory.alarm_noted.try_emplace(id, now_ms);
  std::erase_if(memory.alarm_until, [&](const auto& entry) {
    // A snooze goes once its instant is reached, while a rung mark has no end of its own and is
    // judged by the age of its note.
    if (entry.second != meetings::kRang) return entry.second <= now_ms;
    const auto noted = memory.alarm_noted.find(entry.first);
    return datetime::saturating_sub(now_ms, noted->second) >= kKeepRangMs;
  });
  // Coming last, this leaves notes for exactly the ids that still have a mark.
  std::erase_if(memory.alarm_noted, [&](const auto& entry) { return !memory.alarm_until.contains(entry.first); });
}

std::string memory_to_json(const ReminderMemory& memory) {
  json::Object notified;
  for (const auto& [key, at] : memory.notified) notified.insert_or_assign(key, json::Value(at));
  json::Object alarms;
  for (const auto& [id, until] : memory.alarm_until) {
    json::Value mark = json::Value::object();
    if (until != meetings::kRang) mark.set("until", until);
    // A mark written without "noted" would be skipped by memory_from_json, which is why the memory
    // is pruned first.
    if (const auto noted = memory.alarm_noted.find(id); noted != memory.alarm_noted.end()) mark.set("noted", noted->second);
    alarms.insert_or_assign(id, std::move(mark));
  }
  return json::to_string(json::Value::object({{"notified", json::Value(std::move(notified))}, {"alarms", json::Value(std::move(alarms))}}));
}

ReminderMemory memory_from_json(std::string_view text) {
  ReminderMemory memory;
  const auto parsed = json::parse(text);
  if (!parsed) return memory;
  const json::Value& root = *parsed;
  if (const auto* notified = root.find("notified"); notified && notified->is_object()) {
    for (const auto& [key, at] : notified->as_object())
      if (const auto instant = instant_of(&at)) memory.notified.emplace(key, *instant);
  }
  if (const auto* alarms = root.find("alarms"); alarms && alarms->is_object()) {
    for (const auto& [id, mark] : alarms->as_object()) {
      if (!mark.is_object()) continue;
      const auto noted = instant_of(mark.find("noted"));
      if (!noted) continue;
      const auto* until = mark.find("until");
      // A missing "until" means the alarm has rung, but one that is present and unreadable drops
      // the entry instead of turning a snooze into a rung alarm.
      const auto until_ms = until ? instant_of(until) : std::optional<std::int64_t>(meetings::kRang);
      if (!until_ms) continue;
      memory.alarm_until.emplace(id, *until_ms);
      memory.alarm_noted.emplace(id, *noted);
    }
  }
  return memory;
}

}  // namespace quorvel::reminders
