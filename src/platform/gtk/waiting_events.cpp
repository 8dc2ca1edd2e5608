/*
 * Queues event scripts with a running byte total; taking them resets both, so full() starts
 * afresh.
 */
#include "platform/gtk/waiting_events.hpp"

#include <utility>

namespace quorvel::platform::gtk {

void WaitingEvents::add(std::string script) {
  bytes_ += script.size();
  scripts_.push_back(std::move(script));
}

std::vector<std::string> WaitingEvents::take() {
  bytes_ = 0;
  return std::exchange(scripts_, {});
}

}  // namespace quorvel::platform::gtk
