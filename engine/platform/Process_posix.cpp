/*
 * Provides the process services that need only POSIX and standard library calls.
 */
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/Console.h"
#include "platform/Process.h"

namespace sv {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }

std::string UserDecimalSeparator() {
  // The user's numeric locale, looked up without changing the process locale.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return ".";
  // Copied into a string first, because the returned pointer may refer to data that freelocale
  // releases.
  std::string separator = nl_langinfo_l(RADIXCHAR, user);
  freelocale(user);
  return separator.empty() ? "." : separator;
}

std::string_view PlatformHelpSwitch() { return ""; }

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void EndProcess(std::int32_t code) {
  ConsoleInputEnd();
  // _exit skips the C library's own flush at exit, so output still buffered in any open stream
  // would be lost without this.
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace sv
