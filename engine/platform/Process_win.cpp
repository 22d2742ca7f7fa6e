// Windows process services: arguments, executable path, regional settings,
// sleeping and ending the process.
#include "platform/Process.h"
#include "platform/WideText_win.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

namespace sv {

// The C runtime's argv holds the arguments in the ANSI code page, which
// loses every character outside it; the wide command line keeps them all.
// CommandLineToArgvW splits it by the same quoting rules.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(ToUtf8(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
  }
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::string ExecutablePath() {
  // The path may be longer than MAX_PATH; a full buffer means it was cut.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return ToUtf8(buffer.data(), length);
    if (buffer.size() >= 65536) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string UserDecimalSeparator() {
  wchar_t separator[16] = {};
  const int length = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 16);
  if (length <= 1) return ".";
  return ToUtf8(separator, static_cast<std::size_t>(length - 1));  // without the terminating zero
}

std::string_view PlatformHelpSwitch() { return "/?"; }

void SleepMilliseconds(int milliseconds) { Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0); }

// ExitProcess ends the other threads where they are and runs no static
// destructors of this program. The code is passed on as unsigned, so -1
// reaches the caller as 4294967295.
void EndProcess(std::int32_t code) {
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace sv
