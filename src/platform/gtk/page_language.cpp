/*
 * Decides which locale settings make the engine's own texts and calendars Spanish, then applies
 * them. The two decisions are pure functions of the values passed in; the functions around them
 * read and change the process state. The environment is set first, and the locale in effect is
 * adjusted later, once it has been taken from that environment.
 */
#include "platform/gtk/page_language.hpp"

#include <locale.h>

#include <cctype>
#include <cstdlib>

namespace quorvel::platform::gtk {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, as it does for setlocale.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool is_plain_c(const std::optional<std::string>& locale) { return !locale || *locale == "C" || *locale == "POSIX"; }

// A locale name's language ("es" of "es_MX.UTF-8@euro").
std::string language_of(const std::string& locale) { return locale.substr(0, locale.find_first_of("_.@")); }

// Whether a locale name's character set is UTF-8: "xx_YY.UTF-8" or "xx_YY.utf8"; "C", "POSIX" and
// names without one ("es_ES" is ISO-8859-1) are not.
bool is_utf8(const std::string& locale) {
  const auto dot = locale.find('.');
  if (dot == std::string::npos) return false;
  std::string codeset;
  // "es_ES.UTF-8@euro" yields "UTF-8", then "utf8". Without an "@" the count is larger than the
  // rest of the string, and substr stops at its end.
  for (char c : locale.substr(dot + 1, locale.find('@', dot) - dot - 1)) {
    if (c != '-' && c != '_') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return codeset == "utf8";
}

// A null locale only queries; the name is copied because a later setlocale may overwrite it.
std::string current(int category) {
  const char* name = ::setlocale(category, nullptr);
  return name == nullptr ? std::string("C") : std::string(name);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> page_language_environment(const LocaleEnvironment& current) {
  std::vector<std::pair<std::string, std::string>> out{{"LANGUAGE", kPageLanguage}};
  // LC_ALL outranks the others, so when set it is the only one worth replacing. With nothing set,
  // LC_MESSAGES becomes "C.UTF-8"; with LANG "en_US.UTF-8" only LANGUAGE is added.
  if (current.lc_all) {
    if (is_plain_c(current.lc_all)) out.emplace_back("LC_ALL", "C.UTF-8");
  } else if (is_plain_c(current.lc_messages ? current.lc_messages : current.lang)) {
    out.emplace_back("LC_MESSAGES", "C.UTF-8");
  }
  return out;
}

void speak_the_pages_language() {
  for (const auto& [name, value] : page_language_environment({env("LC_ALL"), env("LC_MESSAGES"), env("LANG")})) {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

TimeLocaleChange page_time_locale(const std::string& time_in_effect, const std::string& ctype_in_effect, bool spanish_available) {
  // "es_MX.UTF-8" is kept as it is, and the character set is then left alone too.
  if (language_of(time_in_effect) == "es" || !spanish_available) return {};
  TimeLocaleChange change{kPageTimeLocale, std::nullopt};
  if (!is_utf8(ctype_in_effect)) change.ctype = "C.UTF-8";
  return change;
}

void date_pickers_in_the_pages_language() {
  bool available = false;
  // Loading the locale as a separate object tests for it without touching the one in effect.
  if (locale_t probe = ::newlocale(LC_TIME_MASK, kPageTimeLocale, static_cast<locale_t>(nullptr))) {
    available = true;
    ::freelocale(probe);
  }
  const auto change = page_time_locale(current(LC_TIME), current(LC_CTYPE), available);
  // The character set first: the Spanish names are read in it.
  if (change.ctype && ::setlocale(LC_CTYPE, change.ctype->c_str()) == nullptr) return;
  if (change.time) ::setlocale(LC_TIME, change.time->c_str());
}

}  // namespace quorvel::platform::gtk
