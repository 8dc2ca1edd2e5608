#pragma once
// What a page stores goes to WebKit's network process, which writes it to the profile's local
// storage inside a transaction it commits half a second later, or when the page's storage closes.
// An application that ends its web views and exits at once can take the network process with it
// before that commit, and the page's last values are lost. So at its end the application has each
// page store a seal (a value of its own, new at each end) after everything the page stored before,
// and waits until the seal is on disk: the network process handles a page's writes in order, so
// once the seal is committed, so is all that came before it.
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel::platform::gtk {

// The page's local storage key the seal is kept under.
inline constexpr std::string_view kStorageSealKey = "quorvel.closing";

// A seal no earlier end left: hexadecimal, from the system's random source.
std::string new_storage_seal();

// The script that stores `seal` in a page's local storage; a page whose storage cannot be written
// (not loaded yet, or an error page) does nothing.
std::string storage_seal_script(std::string_view seal);

// Whether one of the local storage files (*.localstorage) in `dir` holds `seal` under the seal's
// key, committed. A file that is missing, locked at that moment or not WebKit's holds none.
bool storage_holds_seal(const std::filesystem::path& dir, std::string_view seal);

}  // namespace quorvel::platform::gtk
