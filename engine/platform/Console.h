// Console layer of the engine: raw key events from the console that the
// process runs in, and the engine's own standard output.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace sv {

// Control-key state bits of a key event, as the console reports them.
inline constexpr std::uint32_t RightAltPressed = 0x01;
inline constexpr std::uint32_t LeftAltPressed = 0x02;
inline constexpr std::uint32_t RightCtrlPressed = 0x04;
inline constexpr std::uint32_t LeftCtrlPressed = 0x08;
inline constexpr std::uint32_t ShiftPressed = 0x10;

// One console input event, reduced to the values the key reader uses.
struct ConsoleEvent {
  bool isKeyEvent = false;
  bool keyDown = false;
  std::uint16_t virtualKey = 0;  // Windows virtual-key code; 0 when unknown
  std::uint8_t ch = 0;           // 8-bit character in the console's code page; 0 for none
  std::uint32_t controlState = 0;
};

// Prepares standard input for key reading when it is a terminal (no echo, no
// line buffering) and arranges that it is put back on every way out. Does
// nothing when standard input is not a terminal.
void ConsoleInputBegin();
// Puts the terminal back as ConsoleInputBegin found it. Safe to call twice.
void ConsoleInputEnd();

// Number of pending console input events; 0 when there are none or standard
// input is not a console.
std::uint32_t PendingConsoleEvents();
// Reads one event, waiting for it; false when the read fails.
bool ReadConsoleEvent(ConsoleEvent& event);

// A wake-up call from another thread for a thread that waits in
// WaitForWakeOrKey: an eventfd on Linux, an event object on Windows. A wait
// takes every call made since the one before; none is lost.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Safe from any thread.
  void Notify();
  std::intptr_t NativeHandle() const { return handle_; }

 private:
  std::intptr_t handle_;
};

enum class Wake { Signal, Key, Timeout };

inline constexpr std::chrono::milliseconds WaitForever{-1};

// Blocks until `signal` is notified, a console input event waits on standard
// input (only with `keys`, and only when standard input is a console), or
// `timeout` has passed (WaitForever: never). Keys are left to be read.
Wake WaitForWakeOrKey(WakeSignal& signal, bool keys, std::chrono::milliseconds timeout);

// Writes all bytes to standard output at once and flushes them: to a
// Windows console as UTF-16 through the console's wide-character API, to a
// pipe or a file as the UTF-8 bytes they are. False when not all of them
// could be written.
bool WriteStdout(std::string_view text);
// The same for standard error, where the engine puts facts beside its report.
bool WriteStderr(std::string_view text);
// Whether standard error is a terminal (a console on Windows), where a
// program may show its progress in place; false for a pipe or a file.
bool StderrIsTerminal();
// Reads one line from standard input and drops it; returns at once at end of input.
void SkipStdinLine();

}  // namespace sv
