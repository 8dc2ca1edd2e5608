#pragma once
// The single entry of the page's 34 own commands. It matches the name exactly, reads the arguments
// as the command table says, and runs the command's body on the main thread or, for the twelve
// asynchronous commands, as a task on a pool of worker threads whose reply goes back through the
// main thread.
//
// Bodies are registered by the subsystem that owns them, from its own file:
//
//   void register_reminder_commands(Dispatcher& d) {
//     d.on<cmd::SnoozeAlarm>([](App& app, cmd::SnoozeAlarm args) -> Outcome { ...; return reply::null(); });
//   }
//
// A command whose arguments read well but that has no body yet is answered like an unknown name.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/commands.hpp"
#include "platform/platform.hpp"
#include "records/json.hpp"
#include "records/result.hpp"

namespace quorvel::desktop {

class App;

// A body's outcome: the compact JSON text of the reply, or the error text.
using Outcome = Result<std::string>;

namespace reply {
inline Outcome null() { return std::string("null"); }
inline Outcome boolean(bool value) { return std::string(value ? "true" : "false"); }
inline Outcome text(std::string_view value) {
  std::string out;
  json::write_string(out, value);
  return out;
}
inline Outcome json(const json::Value& value) { return json::to_string(value); }
}  // namespace reply

class Dispatcher {
 public:
  template <typename C>
  using Body = std::function<Outcome(App&, C)>;

  explicit Dispatcher(std::size_t workers = 8);
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Registers (or replaces) the body of command C. Register before the event loop starts.
  template <typename C>
  void on(Body<C> body) {
    bodies_[std::string(C::command_name)] = std::make_shared<Body<C>>(std::move(body));
  }

  bool has_body(std::string_view name) const { return bodies_.find(name) != bodies_.end(); }
  // Where the command of this name runs, or none for a name that is not one of the 34.
  static std::optional<Runs> runs(std::string_view name);
  static constexpr std::size_t kCommandCount = 34;

  // The command handler: true when the call was taken (it has been answered, or its task will
  // answer); false for a name it does not handle, which it has neither answered nor kept.
  bool invoke(App& app, platform::CommandCall call);

 private:
  using Runner = std::function<Outcome(App&)>;
  struct Entry {
    std::string_view name;
    Runs runs;
    Result<Runner> (*prepare)(const Dispatcher&, const ArgReader&);
  };

  template <typename C>
  static Result<Runner> prepare(const Dispatcher& d, const ArgReader& args) {
    auto read = read_command<C>(args);
    if (!read) return read;
    const auto it = d.bodies_.find(C::command_name);
    if (it == d.bodies_.end()) return Runner{};
    auto body = std::static_pointer_cast<Body<C>>(it->second);
    return Runner([body, c = std::move(read).value()](App& app) mutable { return (*body)(app, std::move(c)); });
  }

  template <typename... C>
  static constexpr std::array<Entry, sizeof...(C)> make_table(cmd::List<C...>) {
    return {Entry{C::command_name, C::runs, &prepare<C>}...};
  }

  static const Entry* find(std::string_view name);
  // Reads the call's arguments and runs its body; none when the command has no body.
  std::optional<platform::Reply> answer(App& app, const Entry& entry, const platform::CommandArgs& args) const;
  void run_task(App& app, const Entry& entry, platform::CommandCall call) const;

  std::map<std::string, std::shared_ptr<void>, std::less<>> bodies_;
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace quorvel::desktop
