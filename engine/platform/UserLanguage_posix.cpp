#include <cstdlib>
#include <string>

#include "platform/UserLanguage.h"

namespace sv {

namespace {

// "de_DE.UTF-8", "pt_BR@euro", "ja:en" -> "de", "pt", "ja". "C" and "POSIX"
// name no language.
std::string LanguagePart(const char* value) {
  std::string text(value);
  const auto end = text.find_first_of("_.@:");
  if (end != std::string::npos) text.resize(end);
  if (text.size() < 2 || text.size() > 3) return {};
  for (char c : text)
    if (c < 'a' || c > 'z') return {};
  return text;
}

}  // namespace

std::string UserLanguage() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return LanguagePart(value);
  }
  return {};
}

}  // namespace sv
