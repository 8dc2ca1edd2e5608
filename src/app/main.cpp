// The desktop program: the back end with every subsystem installed, on the real GTK desktop.
#include "desktop/backend/backend.hpp"
#include "platform/gtk/gtk_platform.hpp"

int main() {
  // A second start of the program brings the running copy forward and ends.
  auto platform = quorvel::platform::gtk::make_gtk_platform({.one_running_copy = true});
  quorvel::desktop::run(*platform);
}
