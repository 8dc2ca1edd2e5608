#pragma once
// Reads one command's arguments from what the page sent: a JSON object, or a byte payload that no
// argument accepts. Each failure is already the call's error text.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "records/command_args.hpp"
#include "records/json.hpp"
#include "records/records_json.hpp"

namespace quorvel::desktop {

// "command {command} expected a value for key {key} but the IPC call used a bytes payload"
std::string bytes_payload_message(std::string_view command, std::string_view key);

class ArgReader {
 public:
  // args must outlive this reader.
  ArgReader(const CommandArgs& args, bool bytes_payload) : args_(args), bytes_payload_(bytes_payload) {}

  template <typename Reader, typename T = typename detail::ResultValue<
                                 std::invoke_result_t<Reader&, const json::Value&>>::type>
  Result<T> required(std::string_view key, Reader&& read) const {
    if (bytes_payload_) return bytes_error(key);
    return args_.required(key, read);
  }

  template <typename Reader, typename T = typename detail::ResultValue<
                                 std::invoke_result_t<Reader&, const json::Value&>>::type>
  Result<std::optional<T>> optional(std::string_view key, Reader&& read) const {
    if (bytes_payload_) return bytes_error(key);
    return args_.optional(key, read);
  }

 private:
  Error bytes_error(std::string_view key) const {
    return make_error(invalid_args_message(args_.command(), key, bytes_payload_message(args_.command(), key)));
  }

  const CommandArgs& args_;
  bool bytes_payload_;
};

// Readers of the argument kinds that are not records.
inline Result<json::Value> any_value(const json::Value& v) { return v; }

// One argument of command C: its key, the member it is read into and the reader of its value. A
// member of type std::optional<V> is an optional argument (missing or null gives none), one of type
// V a required one.
template <typename C, typename T, typename V>
struct Arg {
  static_assert(std::is_same_v<T, V> || std::is_same_v<T, std::optional<V>>,
                "an argument's member is its reader's value or a std::optional of it");
  static constexpr bool optional = !std::is_same_v<T, V>;
  std::string_view key;
  T C::*member;
  Result<V> (*read)(const json::Value&);
};

template <typename C, typename T, typename V>
constexpr Arg<C, T, V> arg(std::string_view key, T C::*member, Result<V> (*read)(const json::Value&)) {
  return {key, member, read};
}

// Reads the arguments C::args lists, in its order; the first that fails is the call's error.
template <typename C>
Result<C> read_command(const ArgReader& reader) {
  C command;
  std::optional<Error> failed;
  auto read_one = [&](const auto& a) {
    auto value = [&] {
      if constexpr (std::decay_t<decltype(a)>::optional) {
        return reader.optional(a.key, a.read);
      } else {
        return reader.required(a.key, a.read);
      }
    }();
    if (!value) {
      failed = std::move(value).failure();
      return false;
    }
    command.*a.member = std::move(value).value();
    return true;
  };
  const bool read = std::apply([&](const auto&... a) { return (read_one(a) && ...); }, C::args);
  if (!read) return std::move(*failed);
  return command;
}

}  // namespace quorvel::desktop
