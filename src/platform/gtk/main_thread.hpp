#pragma once
// Carrying work to the GTK main context: GTK and WebKit may only be touched from the thread that runs
// the main loop, while the back end calls the platform from any thread.
#include <functional>
#include <future>
#include <type_traits>
#include <utility>

namespace quorvel::platform::gtk {

// Marks the calling thread as the one that runs the GTK main loop.
void adopt_main_thread();
bool on_main_thread();

// Runs `job` on the main context soon; runs it at once when already there.
void post_to_main(std::function<void()> job);

// Runs `job` on the main context later, also when called from the main thread.
void post_later(std::function<void()> job);

// Runs `job` on the main context and waits for its result.
template <typename Job>
auto call_on_main(Job job) -> std::invoke_result_t<Job&> {
  using R = std::invoke_result_t<Job&>;
  if (on_main_thread()) return job();
  auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
  auto answer = task->get_future();
  post_to_main([task] { (*task)(); });
  return answer.get();
}

}  // namespace quorvel::platform::gtk
