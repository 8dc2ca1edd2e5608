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

// The engine's date pickers are GTK calendars of this process: they take their month and weekday
// names and the week's first day from the locale of dates and times (LC_TIME), and read those names
// in the character set of LC_CTYPE. The pages' locale of dates and times, Spanish with Monday first:
inline constexpr const char* kPageTimeLocale = "es_ES.UTF-8";

// What to change of this process's locale so that the pickers speak Spanish: LC_TIME to the pages'
// locale where the one in effect is not Spanish already and the system has the pages' locale, and
// then LC_CTYPE to "C.UTF-8" where its character set is not UTF-8 (as under "C"), because the
// Spanish names ("mié", "sáb") cannot be read in ASCII. Numbers, messages and the rest stay.
struct TimeLocaleChange {
  std::optional<std::string> time;
  std::optional<std::string> ctype;
  bool operator==(const TimeLocaleChange&) const = default;
};
TimeLocaleChange page_time_locale(const std::string& time_in_effect, const std::string& ctype_in_effect, bool spanish_available);

// Applies it to this process, after GTK has taken the locale from the environment; without the
// pages' locale on the system, nothing changes.
void date_pickers_in_the_pages_language();

}  // namespace quorvel::platform::gtk
