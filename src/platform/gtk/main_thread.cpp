/*
 * Compares the caller with one recorded thread id to decide whether a job runs in place or goes to
 * the default main context. Until a thread is adopted, every caller counts as foreign and its job
 * takes the GLib route.
 */
#include "platform/gtk/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <memory>
#include <thread>

namespace quorvel::platform::gtk {
namespace {

std::atomic<std::thread::id> main_id{};

gboolean run_job(gpointer data) {
  auto* job = static_cast<std::function<void()>*>(data);
  try {
    (*job)();
  } catch (...) {
    // A failing job must not unwind into the main loop.
  }
  return G_SOURCE_REMOVE;
}

void drop_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void adopt_main_thread() { main_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_id.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> job) {
  if (on_main_thread()) {
    job();
    return;
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(job));
  // GLib owns the job from here and deletes it through drop_job.
  g_main_context_invoke_full(g_main_context_default(), G_PRIORITY_DEFAULT, run_job, owned.release(), drop_job);
}

}  // namespace quorvel::platform::gtk

namespace quorvel::platform::gtk {

// Always queues, so the caller finishes its current work before the job runs.
void post_later(std::function<void()> job) {
  auto owned = std::make_unique<std::function<void()>>(std::move(job));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, owned.release(), drop_job);
}

}  // namespace quorvel::platform::gtk
