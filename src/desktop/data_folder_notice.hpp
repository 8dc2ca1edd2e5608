#pragma once
// The data folder at start-up: when it cannot be named, created or written, the back end says so once
// on standard error instead of keeping nothing without a word.
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace quorvel::desktop {

// Makes the data folder and tries a file in it; the line to say when it cannot be used, else none.
std::optional<std::string> data_folder_notice(platform::Platform& platform);

}  // namespace quorvel::desktop
