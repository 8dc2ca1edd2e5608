#pragma once
// Reads a command's named arguments from its arguments object, one at a time, in the command's order.
//
//   CommandArgs args("update_reminders", value);
//   auto tasks = args.required("tasks", task_list_from_value);
//   if (!tasks) return Error{tasks.error()};
//   auto done = args.optional("meetingsDone", string_list_from_value);  // Result<std::optional<...>>
//
// Every failure is already the call's error text:
//   "invalid args `{key}` for command `{command}`: {message}", where {message} is the reader's message
//   or "command {command} missing required key {key}".
//
// Built over json::parse_keeping_lists, the arguments that are arrays arrive as text: a list of tasks,
// texts or events is then read straight into records, and any other reader gets the parsed value.
// Either way the result and every error text are those of the value reader.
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

// The lists that have a reader straight from text.
inline Result<std::vector<TaskDto>> list_from_text(std::string_view text, std::vector<TaskDto>*) {
  return task_list_from_json(text);
}
inline Result<std::vector<std::string>> list_from_text(std::string_view text, std::vector<std::string>*) {
  return string_list_from_json(text);
}
inline Result<std::vector<CloudEvent>> list_from_text(std::string_view text, std::vector<CloudEvent>*) {
  return cloud_event_list_from_json(text);
}
template <typename T>
concept TextList = requires(std::string_view text, T* tag) { list_from_text(text, tag); };

// An argument kept as text: a list is read straight from it when it can be; otherwise (and for the
// error text of a list that fails) the value reader reads the parsed text.
template <typename T, typename Reader>
Result<T> read_kept_text(std::string_view text, Reader& read) {
  if constexpr (TextList<T>) {
    Result<T> direct = list_from_text(text, static_cast<T*>(nullptr));
    if (direct) return direct;
  }
  Result<json::Value> value = json::parse(text);
  if (!value) return make_error(value.error());
  return read(*value);
}
}  // namespace detail

class CommandArgs {
 public:
  // args is the arguments object; a value that is not an object has no members.
  CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}
  // The arguments as json::parse_keeping_lists read them; both must outlive this reader.
  CommandArgs(std::string_view command, const json::ListsKept& args)
      : command_(command), args_(args.value), lists_(&args.lists) {}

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

 private:
  // The member named key read with `read`, or none when it is missing.
  template <typename T, typename Reader>
  std::optional<Result<T>> read_member(std::string_view key, Reader& read) const {
    if (lists_ != nullptr) {
      if (auto it = lists_->find(key); it != lists_->end()) return detail::read_kept_text<T>(it->second, read);
    }
    const json::Value* v = args_.find(key);
    if (!v) return std::nullopt;
    return read(*v);
  }

  std::string_view command_;
  const json::Value& args_;
  const std::map<std::string, std::string_view, json::KeyLess>* lists_ = nullptr;
};

}  // namespace quorvel
