// Process services of the engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// The program's arguments as UTF-8 text, as the platform split its command
// line; item 0 is the program itself.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Full path of the running executable, or an empty text when it cannot be told.
std::string ExecutablePath();

// The decimal separator of the user's regional settings.
std::string UserDecimalSeparator();

// A parameter that asks for the help the way the platform's own programs
// take it besides "-h": "/?" on Windows; empty elsewhere, where "/?" is a path.
std::string_view PlatformHelpSwitch();

void SleepMilliseconds(int milliseconds);

// Ends the process at once with `code`, without running static destructors
// and without waiting for other threads. Standard output must be flushed first.
[[noreturn]] void EndProcess(std::int32_t code);

}  // namespace sv
