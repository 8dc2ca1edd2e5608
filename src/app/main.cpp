// The desktop program: the shell's run step on the real GTK desktop.
#include <any>
#include <memory>

#include "config/context.hpp"
#include "desktop/startup.hpp"
#include "platform/gtk/gtk_platform.hpp"

int main() {
  auto platform = quorvel::platform::gtk::make_gtk_platform();
  quorvel::desktop::run(
      *platform,
      [] { return std::any(std::make_shared<const quorvel::config::Context>(quorvel::config::generated_context())); },
      [](quorvel::desktop::App&) {});
}
