// The engine's text splitter, used for the -p and -m lists and the lines of
// restore.disc, the decoding of text files, and names and paths compared
// without regard to case.
#pragma once

#include <optional>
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

// The length of the UTF-8 sequence at the start of `text`, 0 when it is none
// (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t Utf8SequenceLength(std::string_view text);

// A text file's bytes as UTF-8: UTF-8 with or without its byte-order mark,
// or UTF-16 (little- or big-endian) after its mark; nothing for any other
// bytes, and for text that holds a NUL.
std::optional<std::string> DecodeText(std::string_view bytes);

// True when `text` begins with `prefix`, letters compared without regard to case.
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
bool EqualsNoCase(const std::string& a, const std::string& b);

// True when `path` lies at or below `folder` as text: letters without regard
// to case, and any run of separators (either kind on Windows) counting as one.
bool PathStartsWith(const std::string& path, const std::string& folder);

}  // namespace sv
