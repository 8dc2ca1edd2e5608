// quorvel-host [--data DIR]: the real back end on the in-memory desktop, driven through standard input.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "config/app_config.hpp"
#include "desktop/backend/backend.hpp"
#include "desktop/startup.hpp"
#include "desktop/windows.hpp"
#include "host/host.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/system.hpp"

int main(int argc, char** argv) {
  using namespace quorvel;
  std::optional<std::filesystem::path> data;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--data" && i + 1 < argc) {
      data = std::filesystem::path(argv[++i]);
    } else {
      std::cerr << "usage: quorvel-host [--data DIR]\n";
      return 2;
    }
  }
  if (!data) data = platform::xdg_app_data_dir(std::string(config::kIdentifier));

  auto fake = std::make_unique<platform::fake::FakePlatform>();
  fake->set_data_dir(data);
  fake->set_now_ms(platform::system_now_ms());
  fake->set_advance_clock_on_sleep(false);
  // Captured runs (the Outlook scripts) start the real program found on the search path.
  fake->set_real_captured_runs(true);
  for (const char* label : desktop::windows::kAll) fake->create_windows_on_build.emplace_back(label);

  // Both live until the process ends: detached threads may still use them.
  auto app = std::make_unique<desktop::App>(*fake);
  app->start_background_loops = false;
  auto host = std::make_unique<host::Host>(*fake, *app, std::cout);
  host::install_host_controls(*host);
  fake->set_line_observer([h = host.get()](const std::string& line) { h->print(line); });

  std::thread reader([h = host.get()] { h->serve(STDIN_FILENO); });
  reader.detach();
  const int code = desktop::run_app(*app, &desktop::make_generated_context, &desktop::install_subsystems, std::cerr);
  std::cout.flush();
  std::fflush(nullptr);
  ::_exit(code);
}
