// How soon the alarm window shows its meeting, with the app's own pages and windows: from the show
// of the alarm window, the meeting sent to it after the settle the reminders give a window (as
// ring() does), to the alarm page holding the meeting's subject in its title. Once with the alarm's
// page loaded at its first show, as the app makes it, and once with it loaded at start, beside it;
// the median of RUNS starts (5) each, fresh windows and web process each time, once the main page
// has loaded and the others have had a second. Goal: the meeting within half a second of the show.
//   app_bench_alarm_show   (under an X server: app_bench.sh's display or xvfb_run.sh)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/context.hpp"
#include "config/window_labels.hpp"
#include "desktop/events.hpp"
#include "desktop/reminders/reminder_loop.hpp"
#include "platform/gtk/app_plan.hpp"
#include "platform/gtk/main_thread.hpp"
#include "platform/gtk/page_language.hpp"
#include "platform/gtk/web_rules.hpp"
#include "platform/gtk/web_windows.hpp"

namespace {

using namespace quorvel::platform::gtk;
using Clock = std::chrono::steady_clock;
using quorvel::config::window_labels::kAlarm;

constexpr const char* kSubject = "Repaso del plan";
constexpr const char* kMeeting =
    R"({"id":"m1","subject":"Repaso del plan","start":"2026-03-04T09:00","location":"","link":"","category":"Empresa","account":""})";

void run_until(const std::function<bool()>& done, Clock::duration at_most) {
  const auto deadline = Clock::now() + at_most;
  while (!done() && Clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2'000);
  }
}

WebKitWebView* view_of(GtkWindow* window) { return WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(window))); }

// Whether the page's alarm title is the meeting's subject, asked again as soon as each answer comes.
struct TitleWatch {
  WebKitWebView* view = nullptr;
  bool asking = false;
  bool seen = false;

  void ask() {
    if (asking || seen) return;
    asking = true;
    const std::string script = "(document.querySelector('.alarm-title') || {}).textContent || ''";
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& self = *static_cast<TitleWatch*>(data);
          self.asking = false;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (value == nullptr) return;
          char* text = jsc_value_to_string(value);
          self.seen = text != nullptr && std::string(text) == kSubject;
          g_free(text);
          g_object_unref(value);
        },
        this);
  }
};

// One start: the milliseconds from the alarm window's show to its page holding the meeting; none if
// it never did within ten seconds.
std::optional<double> one_run(bool alarm_loads_when_shown) {
  AppPlan plan = app_plan(std::make_shared<const quorvel::config::Context>(quorvel::config::generated_context()));
  if (!alarm_loads_when_shown) std::erase(plan.pages_loaded_when_shown, std::string(kAlarm));
  WebHooks hooks;
  hooks.on_command = [](quorvel::platform::CommandCall call) { call.responder.resolve("null"); };
  auto windows = std::make_unique<WebWindows>(plan, std::nullopt, std::move(hooks));
  run_until([&] { return !windows->load_dropped_pages(); }, std::chrono::seconds(30));
  const auto settled = Clock::now() + std::chrono::seconds(1);
  run_until([&] { return Clock::now() > settled; }, std::chrono::seconds(2));

  GtkWindow* alarm = windows->find(kAlarm);
  TitleWatch watch{view_of(alarm)};
  const auto shown = Clock::now();
  gtk_widget_show(GTK_WIDGET(alarm));
  gtk_window_present(alarm);
  bool sent = false;
  run_until(
      [&] {
        if (!sent && Clock::now() - shown >= quorvel::reminders::kAlarmWindowSettle) {
          windows->emit(std::string(quorvel::desktop::events::kAlarmShow), kMeeting);
          sent = true;
        }
        if (sent) watch.ask();
        return watch.seen;
      },
      std::chrono::seconds(10));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - shown).count();
  windows.reset();
  run_until([] { return false; }, std::chrono::milliseconds(500));  // the web process ends
  if (!watch.seen) return std::nullopt;
  return ms;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  gdk_set_allowed_backends("x11");
  if (!has_render_node("/dev/dri")) ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  speak_the_pages_language();
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "needs an X display\n");
    return 2;
  }
  adopt_main_thread();
  const char* runs_text = std::getenv("RUNS");
  const int runs = runs_text != nullptr && std::atoi(runs_text) > 0 ? std::atoi(runs_text) : 5;
  std::vector<double> when_shown;
  std::vector<double> at_start;
  for (int i = 0; i < runs; ++i) {
    for (bool lazily : {true, false}) {
      const auto ms = one_run(lazily);
      if (!ms) {
        std::fprintf(stderr, "the alarm page never showed the meeting (%s)\n", lazily ? "loaded when shown" : "loaded at start");
        return 1;
      }
      (lazily ? when_shown : at_start).push_back(*ms);
    }
  }
  const double lazy = median(when_shown);
  const double eager = median(at_start);
  std::printf("the alarm window, from its show to the meeting in its page (the meeting sent %lld ms after the show), median of %d\n",
              static_cast<long long>(quorvel::reminders::kAlarmWindowSettle.count()), runs);
  std::printf("  page loaded at start (peer)      %4.0f ms\n", eager);
  std::printf("  page loaded at its first show    %4.0f ms   %.2fx the peer   goal 500 ms: %s\n", lazy, lazy / eager,
              lazy <= 500 ? "met" : "missed");
  return 0;
}
