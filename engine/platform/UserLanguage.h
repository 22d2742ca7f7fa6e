// The user's language, for texts a disc holds in several languages.
#pragma once

#include <string>

namespace sv {

// An ISO 639 code of two or three letters ("de", "jpn"), or empty when the
// system names none: on Linux from LANGUAGE, LC_ALL, LC_MESSAGES and LANG,
// the first that is set; on Windows the user's interface language.
std::string UserLanguage();

}  // namespace sv
