// Non-blocking reading of keys typed into the engine's console. Keys without
// a character of their own become terminal-style escape sequences.
#pragma once

#include <string>

#include "platform/Console.h"

namespace sv {

inline constexpr char Esc = 27;

// Maps one console event to a character (0 for none). Escape sequences put
// their characters after ESC into `pending` and return ESC.
char MapKeyEvent(const ConsoleEvent& event, std::string& pending);

// True for the events that give a key: key-down events of keys other than
// Shift, Ctrl and Alt.
bool IsKeyPress(const ConsoleEvent& event);

// Characters still to be returned after an ESC.
extern std::string PendingKeys;

// One character, or 0 when there is none. Without waiting it never blocks.
char ReadConsoleChar(bool wait);

// An empty string (no key), one character, or ESC and its sequence.
std::string ReadConsoleKey(bool wait);

}  // namespace sv
