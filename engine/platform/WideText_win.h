// UTF-8 and UTF-16 for the Windows layers: text is UTF-8 everywhere else.
#pragma once

#include <windows.h>

#include <string>

namespace sv {

// UTF-8 to UTF-16. Text that is not valid UTF-8 gives false: such a path
// names no file, and guessing a code page could hit the wrong one.
inline bool ToWide(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  if (text.size() > 0x7FFFFFFF) return false;
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (needed <= 0) return false;
  wide.resize(static_cast<std::size_t>(needed));
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), needed) == needed;
}

inline std::string ToUtf8(const wchar_t* wide, std::size_t count) {
  if (count == 0 || count > 0x7FFFFFFF) return {};
  const int length = static_cast<int>(count);
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string text(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), needed, nullptr, nullptr);
  return text;
}

}  // namespace sv
