// The desktop program: the back end with every subsystem installed, on the real GTK desktop.
#include "desktop/backend/backend.hpp"
#include "platform/gtk/gtk_platform.hpp"

int main() {
  auto platform = quorvel::platform::gtk::make_gtk_platform();
  quorvel::desktop::run(*platform);
}
