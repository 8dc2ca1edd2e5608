#include "host/mail_controls.hpp"

#include <sstream>
#include <string>

#include "desktop/mail/sync.hpp"
#include "host/host.hpp"

namespace quorvel::host {

void install_mail_controls(Host& host) {
  host.add_control("mail-auto", [](Host& h, std::string_view) -> Result<void> {
    mail_shell::autosync_round(h.app());
    return {};
  });
  host.add_control("mail-timeouts", [](Host& h, std::string_view args) -> Result<void> {
    std::istringstream in{std::string(args)};
    // Up to a day for a wait and a gigabyte a second for the floor: a larger value would overflow
    // the deadlines worked out from them, and every connection would then fail at once.
    constexpr long long kLongestWaitMs = 24LL * 3600 * 1000;
    constexpr long long kHighestFloor = 1LL << 30;
    long long reply_ms = 0, read_ms = 0, floor = 0;
    if (!(in >> reply_ms >> read_ms >> floor) || reply_ms <= 0 || read_ms <= 0 || floor <= 0 ||
        reply_ms > kLongestWaitMs || read_ms > kLongestWaitMs || floor > kHighestFloor || !(in >> std::ws).eof()) {
      return make_error("usage: .mail-timeouts <reply ms> <read ms> <literal bytes per second>, waits of 1 to " +
                        std::to_string(kLongestWaitMs) + " ms and a floor of 1 to " + std::to_string(kHighestFloor));
    }
    auto& t = h.app().mail_timeouts;
    t.reply = std::chrono::milliseconds(reply_ms);
    t.read = std::chrono::milliseconds(read_ms);
    t.literal_rate_floor = static_cast<std::uint64_t>(floor);
    return {};
  });
}

}  // namespace quorvel::host
