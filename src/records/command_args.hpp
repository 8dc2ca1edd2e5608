#pragma once
// Reads a command's named arguments from its arguments object, one at a time, in the command's order.
//
//   auto read = [](const CommandArgs& args) -> Result<Reminders> {
//     auto tasks = args.required("tasks", task_list_from_value);
//     if (!tasks) return tasks;
//     auto done = args.optional("meetingsDone", string_list_from_value);  // Result<std::optional<...>>
//     ...
//   };
//   Result<Reminders> r = read_command_args("update_reminders", text, read);
//
// Every failure is already the call's error text: json::parse's error when the text is not JSON,
// else "invalid args `{key}` for command `{command}`: {message}", where {message} is the reader's
// message or "command {command} missing required key {key}".
//
// From text, the arguments that are arrays are only delimited at first (json::parse_keeping_lists):
// a list of tasks, texts or events is then read straight into records and checked on the way, any
// other reader gets the parsed list, and the lists no reader took are checked after the command's
// reader ran. Either way the result and every error text are those of json::parse and the value
// reader on the whole text.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "records/json.hpp"
#include "records/records_json.hpp"
#include "records/result.hpp"

namespace quorvel {

std::string missing_key_message(std::string_view command, std::string_view key);
std::string invalid_args_message(std::string_view command, std::string_view key, std::string_view message);

namespace detail {
template <typename R>
struct ResultValue;
template <typename T>
struct ResultValue<Result<T>> {
  using type = T;
};

// The lists that have a reader straight from their kept text.
inline std::optional<std::vector<TaskDto>> list_from_kept(const json::KeptList& list, std::vector<TaskDto>*) {
  return task_list_from_kept(list);
}
inline std::optional<std::vector<std::string>> list_from_kept(const json::KeptList& list, std::vector<std::string>*) {
  return string_list_from_kept(list);
}
inline std::optional<std::vector<CloudEvent>> list_from_kept(const json::KeptList& list, std::vector<CloudEvent>*) {
  return cloud_event_list_from_kept(list);
}
template <typename T>
concept KeptTextList = requires(const json::KeptList& list, T* tag) { list_from_kept(list, tag); };
}  // namespace detail

class CommandArgs {
 public:
  // args is the arguments object; a value that is not an object has no members.
  CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}
  // The arguments as json::parse_keeping_lists read them; both must outlive this reader. Use
  // read_command_args, which also checks what no reader took.
  CommandArgs(std::string_view command, const json::ListsKept& args)
      : command_(command), args_(args.value), kept_(&args), checked_(args.arrays.size(), false) {}

  std::string_view command() const { return command_; }

  // A required argument: missing fails with the missing-key message, otherwise read(value).
  template <typename Reader, typename T = typename detail::ResultValue<
                                 std::invoke_result_t<Reader&, const json::Value&>>::type>
  Result<T> required(std::string_view key, Reader&& read) const {
    std::optional<Result<T>> r = read_member<T>(key, read);
    if (!r) return make_error(invalid_args_message(command_, key, missing_key_message(command_, key)));
    if (!*r) return make_error(invalid_args_message(command_, key, r->error()));
    return std::move(*r);
  }

  // An optional argument: missing or null gives std::nullopt, otherwise read(value).
  template <typename Reader, typename T = typename detail::ResultValue<
                                 std::invoke_result_t<Reader&, const json::Value&>>::type>
  Result<std::optional<T>> optional(std::string_view key, Reader&& read) const {
    const json::Value* v = args_.find(key);
    if (v && v->is_null()) return std::optional<T>();
    std::optional<Result<T>> r = read_member<T>(key, read);
    if (!r) return std::optional<T>();
    if (!*r) return make_error(invalid_args_message(command_, key, r->error()));
    return std::optional<T>(std::move(*r).value());
  }

  // Whether every kept list is well formed: those the readers took were checked as they were read,
  // the others are checked now. Always true over a parsed value.
  bool well_formed() const {
    if (kept_ == nullptr) return true;
    if (malformed_) return false;
    for (std::size_t i = 0; i < checked_.size(); ++i)
      if (!checked_[i] && !json::kept_list_well_formed(kept_->arrays[i])) return false;
    return true;
  }

 private:
  // The member named key read with `read`, or none when it is missing.
  template <typename T, typename Reader>
  std::optional<Result<T>> read_member(std::string_view key, Reader& read) const {
    if (kept_ != nullptr) {
      if (auto it = kept_->lists.find(key); it != kept_->lists.end()) return read_kept<T>(it->second, read);
    }
    const json::Value* v = args_.find(key);
    if (!v) return std::nullopt;
    return read(*v);
  }

  // A kept list: straight into records when it has a reader of its own and it reads as is; else
  // (and for the error text of a list that fails) the value reader on the parsed list.
  template <typename T, typename Reader>
  Result<T> read_kept(const json::KeptList& list, Reader& read) const {
    checked_[list.index] = true;
    if constexpr (detail::KeptTextList<T>) {
      if (std::optional<T> direct = detail::list_from_kept(list, static_cast<T*>(nullptr))) return std::move(*direct);
    }
    json::Value value;
    if (!json::parse_kept_list(list.text, value)) {
      malformed_ = true;
      return make_error("badly formed list");  // replaced by parse's error (read_command_args)
    }
    return read(value);
  }

  std::string_view command_;
  const json::Value& args_;
  const json::ListsKept* kept_ = nullptr;
  mutable std::vector<bool> checked_;  // by kept array: read (and so checked) by a reader
  mutable bool malformed_ = false;
};

// Reads a command's arguments text with `read` (a callable taking const CommandArgs& and returning a
// Result): json::parse's error when the text is not JSON, else what `read` gives.
template <typename Read>
std::invoke_result_t<Read&, const CommandArgs&> read_command_args(std::string_view command, std::string_view text,
                                                                 Read&& read) {
  Result<json::ListsKept> kept = json::parse_keeping_lists(text);
  if (!kept) return kept;
  const CommandArgs args(command, *kept);
  auto result = read(args);
  if (args.well_formed()) return result;
  // A kept list is badly formed: the answer is parse's own error for the whole text.
  Result<json::Value> strict = json::parse(text);
  if (!strict) return strict;
  return read(CommandArgs(command, *strict));  // not reached: parse refuses what a check refused
}

}  // namespace quorvel
