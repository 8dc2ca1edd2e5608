/*
 * Looks a call up by name, reads its arguments into a runner and turns the body's outcome into a
 * reply. Main commands are answered inside invoke; for Task commands a worker reads the arguments
 * and runs the body, then posts the reply to the main thread. Workers search the map of bodies
 * without a lock, which is why bodies must be registered before calls arrive.
 */
#include "desktop/dispatcher.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <exception>

#include "desktop/app.hpp"

namespace quorvel::desktop {

struct Dispatcher::Pool {
  explicit Pool(std::size_t workers) : pool(workers) {}
  asio::thread_pool pool;
};


Dispatcher::Dispatcher(std::size_t workers) : pool_(std::make_unique<Pool>(workers == 0 ? 1 : workers)) {}

// Waits for the posted tasks, which still use this dispatcher and the app.
Dispatcher::~Dispatcher() { pool_->pool.join(); }

const Dispatcher::Entry* Dispatcher::find(std::string_view name) {
  // Static, so that the entry pointers returned from here stay valid for tasks that run later.
  static constexpr auto table = make_table(cmd::All{});
  static_assert(table.size() == kCommandCount);
  for (const Entry& entry : table) {
    if (entry.name == name) return &entry;  // compares the lengths first
  }
  return nullptr;
}

std::optional<Runs> Dispatcher::runs(std::string_view name) {
  const Entry* entry = find(name);
  if (entry == nullptr) return std::nullopt;
  return entry->runs;
}

std::optional<platform::Reply> Dispatcher::answer(App& app, const Entry& entry,
                                                  const platform::CommandArgs& args) const {
  auto prepare = [&](const CommandArgs& read, bool bytes_payload) {
    return entry.prepare(*this, ArgReader(read, bytes_payload));
  };
  // For a bytes payload the object is an empty placeholder: ArgReader refuses each argument before
  // it looks there, and a command without arguments still runs.
  Result<Runner> runner = args.bytes_payload
                              ? prepare(CommandArgs(entry.name, json::Value::object()), true)
                              : read_command_args(entry.name, args.json, [&](const CommandArgs& read) {
                                  return prepare(read, false);
                                });
  if (!runner) return platform::Reply{false, runner.error()};
  // The arguments read well but no body is registered; the caller decides how to answer.
  if (!*runner) return std::nullopt;
  try {
    Outcome outcome = (*runner)(app);
    if (!outcome) return platform::Reply{false, outcome.error()};
    return platform::Reply{true, std::move(outcome).value()};
  } catch (const std::exception& e) {
    return platform::Reply{false, e.what()};
  } catch (...) {
    return platform::Reply{false, "internal error"};
  }
}

void Dispatcher::run_task(App& app, const Entry& entry, platform::CommandCall call) const {
  asio::post(pool_->pool, [this, &app, &entry, call = std::move(call)]() {
    platform::Reply reply;
    try {
      auto answered = answer(app, entry, call.args);
      // invoke has already returned true for this call, so a missing body can no longer be
      // reported by returning false and is answered here.
      reply = answered ? std::move(*answered) : platform::Reply{false, platform::unknown_command_text(call.name)};
    } catch (...) {
      reply = platform::Reply{false, "internal error"};
    }
    app.platform.post_to_main([responder = call.responder, reply = std::move(reply)]() mutable {
      responder.send(std::move(reply));
    });
  });
}

bool Dispatcher::invoke(App& app, platform::CommandCall call) {
  const Entry* entry = find(call.name);
  if (entry == nullptr) return false;
  if (entry->runs == Runs::Task) {
    run_task(app, *entry, std::move(call));
    return true;
  }
  auto reply = answer(app, *entry, call.args);
  if (!reply) return false;
  call.responder.send(std::move(*reply));
  return true;
}

}  // namespace quorvel::desktop
