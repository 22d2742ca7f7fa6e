/*
 * Turns raw file bytes into checked UTF-8, cuts text into items or lines, and compares names and
 * paths with case folded. DecodeText picks the encoding by the byte-order mark: UTF-16 is rebuilt
 * through Utf16ToUtf8 and AppendUtf8, anything else is checked sequence by sequence with
 * Utf8SequenceLength and kept as it is. The comparisons all rest on Fold, which works on single
 * bytes. No function keeps state between calls.
 */
#include "platform/TextSplit.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/FileSystem.h"

namespace sv {

// The length of the UTF-8 sequence at the start of `text`, 0 when it is none
// (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must not be empty: its first byte is read before any size check. DecodeText keeps to
  // this by calling only while bytes remain.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so neither
  // counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC, the
    // euro sign.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // Two-byte overlong forms need no test here, since the lead range starting at C2 already shuts
  // them out.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

namespace {

void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 after its byte-order mark; false at a cut unit or a lone surrogate.
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& out) {
  if (bytes.size() % 2 != 0) return false;
  const auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8) | b : (b << 8) | a;
  };
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    std::uint32_t code = unit(i);
    // A low surrogate is valid only as the second half of a pair, which the branch below consumes,
    // so one met here stands alone.
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (i + 4 > bytes.size()) return false;
      const std::uint32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low half; the loop's own step skips the high one.
      i += 2;
    }
    AppendUtf8(code, out);
  }
  return true;
}

}  // namespace

std::optional<std::string> DecodeText(std::string_view bytes) {
  std::string text;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    if (!Utf16ToUtf8(bytes.substr(2), bytes[0] == '\xFE', text)) return std::nullopt;
  } else {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    // Only checks; one bad sequence anywhere rejects the whole text, so no partly decoded result
    // gets out.
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t length = Utf8SequenceLength(bytes.substr(at));
      if (length == 0) return std::nullopt;
      at += length;
    }
    text.assign(bytes);
  }
  // No text holds a NUL; UTF-16 without its mark would pass as UTF-8 but for them.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}


std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter, bool skipEmpty) {
  std::vector<std::string> items;
  // An empty delimiter would be found at every start without moving it on, and the loop would
  // never end.
  if (text.empty() || delimiter.empty()) return items;

  std::size_t start = 0;
  bool more = true;
  while (more) {
    std::size_t found = text.find(delimiter, start);
    if (found == std::string_view::npos) {
      more = false;
      // The end of the text closes the last item, so "a,,b," split at "," gives "a", "", "b" and
      // "", or just "a" and "b" with skipEmpty.
      found = text.size();
    }
    if (found == start) {
      if (!skipEmpty) items.emplace_back();
    } else {
      items.emplace_back(text.substr(start, found - start));
    }
    start = found + delimiter.size();
  }
  return items;
}

std::vector<std::string> SplitLines(std::string_view contents) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(contents.substr(start));
      break;
    }
    lines.emplace_back(contents.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one break, while "\r\r" or "\n\n" still yields an empty line between its two
    // breaks.
    if (contents[end] == '\r' && start < contents.size() && contents[start] == '\n') ++start;
  }
  return lines;
}

namespace {

// The cast matters: std::tolower is undefined for negative values, which bytes of 0x80 and above
// become where char is signed.
char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return Fold(a) == Fold(b); });
}

namespace {

// The path folded for comparison: lower case, one "/" for each run of separators.
std::string FoldPath(const std::string& path) {
  std::string folded;
  folded.reserve(path.size());
  for (const char c : path) {
    if (IsPathSeparator(c)) {
      // A separator is added only when the last folded character is not one already, so "a//b" and
      // "a/b" fold alike.
      if (folded.empty() || folded.back() != '/') folded += '/';
    } else {
      folded += Fold(c);
    }
  }
  return folded;
}

}  // namespace

bool PathStartsWith(const std::string& path, const std::string& folder) {
  return FoldPath(path).starts_with(FoldPath(folder));
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  // With equal sizes, a matching prefix is the whole text.
  return a.size() == b.size() && StartsWithNoCase(a, b);
}


}  // namespace sv
