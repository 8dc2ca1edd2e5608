#include "platform/gtk/page_language.hpp"

#include <cstdlib>

namespace quorvel::platform::gtk {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

bool is_plain_c(const std::optional<std::string>& locale) { return !locale || *locale == "C" || *locale == "POSIX"; }

}  // namespace

std::vector<std::pair<std::string, std::string>> page_language_environment(const LocaleEnvironment& current) {
  std::vector<std::pair<std::string, std::string>> out{{"LANGUAGE", kPageLanguage}};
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

}  // namespace quorvel::platform::gtk
