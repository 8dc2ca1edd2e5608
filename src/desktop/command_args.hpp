#pragma once
// Reads one command's arguments from what the page sent: a JSON object, or a byte payload that no
// argument accepts. Each failure is already the call's error text.
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace quorvel::desktop
