// The engine's text splitter, used for the -p and -m lists and the lines of
// restore.disc.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sv {

// Splits `text` at every occurrence of `delimiter`. With `skipEmpty`, empty
// items are left out. An empty text or delimiter gives an empty list.
std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter, bool skipEmpty);

// Splits a text file's contents into lines at CR LF, LF or CR. A final line
// break adds no empty line.
std::vector<std::string> SplitLines(std::string_view contents);

}  // namespace sv
