#pragma once
// The language the pages speak (Spanish, as their lang says) for what the engine draws and words
// itself: date and time fields and their pickers, the form's validation texts. The engine takes its
// words from the process's message catalogues and its date formats from the preferred languages,
// whatever the system's locale is.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvel::platform::gtk {

// The page's language as the engine's preferred language and the message catalogues' language.
inline constexpr const char* kPageLanguage = "es";

struct LocaleEnvironment {
  std::optional<std::string> lc_all;
  std::optional<std::string> lc_messages;
  std::optional<std::string> lang;
};

// The environment variables to set so that the catalogues answer in the page's language: the
// language itself, and a messages locale other than "C" where the locale in effect is "C" or none,
// because the catalogues ignore the language there.
std::vector<std::pair<std::string, std::string>> page_language_environment(const LocaleEnvironment& current);

// Sets them in this process, before GTK starts and before the web processes are spawned.
void speak_the_pages_language();

}  // namespace quorvel::platform::gtk
