// The engine's text splitter, used for the -p and -m lists and the lines of
// restore.disc, and the decoding of text files.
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

}  // namespace sv
