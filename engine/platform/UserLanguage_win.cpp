/*
 * Asks Windows for the user's interface language and returns its code only if it is two or three
 * lower-case letters.
 */
#include <windows.h>

#include <string>

#include "platform/UserLanguage.h"

namespace sv {

std::string UserLanguage() {
  // The three-letter ISO 639-2 name of the user's interface language.
  wchar_t name[16] = {};
  const LANGID language = GetUserDefaultUILanguage();
  const LCID locale = MAKELCID(language, SORT_DEFAULT);
  if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME2, name, 16) <= 0) return {};
  std::string text;
  for (const wchar_t* c = name; *c; ++c) {
    // Only a to z pass, so narrowing to char loses nothing.
    if (*c < L'a' || *c > L'z') return {};
    text.push_back(static_cast<char>(*c));
  }
  return text.size() >= 2 && text.size() <= 3 ? text : std::string();
}

}  // namespace sv
