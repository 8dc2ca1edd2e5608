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
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "records/json.hpp"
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
}  // namespace detail

class CommandArgs {
 public:
  // args is the arguments object; a value that is not an object has no members.
  CommandArgs(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

  std::string_view command() const { return command_; }

  // The member named key, or nullptr when it is missing.
  const json::Value* find(std::string_view key) const { return args_.find(key); }

  // A required argument: missing fails with the missing-key message, otherwise read(value).
  template <typename Reader, typename T = typename detail::ResultValue<
                                 std::invoke_result_t<Reader&, const json::Value&>>::type>
  Result<T> required(std::string_view key, Reader&& read) const {
    const json::Value* v = find(key);
    if (!v) return make_error(invalid_args_message(command_, key, missing_key_message(command_, key)));
    Result<T> r = read(*v);
    if (!r) return make_error(invalid_args_message(command_, key, r.error()));
    return r;
  }

  // An optional argument: missing or null gives std::nullopt, otherwise read(value).
  template <typename Reader, typename T = typename detail::ResultValue<
                                 std::invoke_result_t<Reader&, const json::Value&>>::type>
  Result<std::optional<T>> optional(std::string_view key, Reader&& read) const {
    const json::Value* v = find(key);
    if (!v || v->is_null()) return std::optional<T>();
    Result<T> r = read(*v);
    if (!r) return make_error(invalid_args_message(command_, key, r.error()));
    return std::optional<T>(std::move(r).value());
  }

 private:
  std::string_view command_;
  const json::Value& args_;
};

}  // namespace quorvel
