// Windows console layer: key events straight from the console input buffer,
// and standard output that keeps the engine's UTF-8 text intact.
#include "platform/Console.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace sv {
namespace {

// True when `handle` is a console screen buffer rather than a pipe or file.
bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
}

// A console shows UTF-16 whatever its code page is set to, so text for a
// real console goes through WriteConsoleW. Bytes that are not valid UTF-8
// show as U+FFFD. The console's code page is left as the user had it.
bool WriteConsoleText(HANDLE handle, std::string_view text) {
  if (text.size() > 0x7FFFFFFF) return false;
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (needed <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), needed);

  // Older consoles refuse very large single writes; pieces never split a
  // surrogate pair.
  constexpr std::size_t MaxPiece = 8192;
  std::size_t done = 0;
  while (done < wide.size()) {
    std::size_t piece = std::min(MaxPiece, wide.size() - done);
    if (piece < wide.size() - done && IS_HIGH_SURROGATE(wide[done + piece - 1])) --piece;
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(piece), &written, nullptr) || written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

// Pipes and files get the bytes unchanged: no code page conversion and no
// CR added before LF.
bool WriteBytes(HANDLE handle, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, text.data() + done, piece, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

// Keys come from ReadConsoleInputA, which neither echoes nor waits for a
// line, so the console needs no changes.
void ConsoleInputBegin() {}
void ConsoleInputEnd() {}

namespace {

// When standard input is a pipe or a file, as under the GUI, it can never
// become a console, so it is asked once.
HANDLE ConsoleInput() {
  static const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  static const bool fromConsole = IsConsoleHandle(input);
  return fromConsole ? input : nullptr;
}

}  // namespace

std::uint32_t PendingConsoleEvents() {
  const HANDLE input = ConsoleInput();
  DWORD count = 0;
  if (input == nullptr || !GetNumberOfConsoleInputEvents(input, &count)) return 0;
  return count;
}

// An auto-reset event: a wait that it ends resets it.
WakeSignal::WakeSignal() : handle_(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, FALSE, FALSE, nullptr))) {}

WakeSignal::~WakeSignal() {
  if (handle_ != 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void WakeSignal::Notify() { SetEvent(reinterpret_cast<HANDLE>(handle_)); }

// A console input handle is signalled while input events wait in its buffer.
Wake WaitForWakeOrKey(WakeSignal& signal, bool keys, std::chrono::milliseconds timeout) {
  // Without its event (none could be made) the signal is looked for every 50 ms.
  if (signal.NativeHandle() == 0) {
    Sleep(timeout.count() < 0 ? 50 : static_cast<DWORD>(std::min<long long>(timeout.count(), 50)));
    return Wake::Timeout;
  }
  HANDLE watched[2] = {reinterpret_cast<HANDLE>(signal.NativeHandle()), keys ? ConsoleInput() : nullptr};
  const DWORD count = watched[1] != nullptr ? 2 : 1;
  const DWORD limit = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
  DWORD result = WaitForMultipleObjects(count, watched, FALSE, limit);
  // A console handle that cannot be waited for leaves the signal alone.
  if (result == WAIT_FAILED && count == 2) result = WaitForSingleObject(watched[0], limit);
  if (result == WAIT_OBJECT_0) return Wake::Signal;
  if (result == WAIT_OBJECT_0 + 1) return Wake::Key;
  return Wake::Timeout;
}

bool ReadConsoleEvent(ConsoleEvent& event) {
  INPUT_RECORD record;
  DWORD read = 0;
  if (!ReadConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), &record, 1, &read) || read != 1) return false;
  event = ConsoleEvent{};
  if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    event.isKeyEvent = true;
    event.keyDown = key.bKeyDown != 0;
    event.virtualKey = key.wVirtualKeyCode;
    event.ch = static_cast<std::uint8_t>(key.uChar.AsciiChar);
    event.controlState = key.dwControlKeyState;
  }
  return true;
}

bool WriteStdout(std::string_view text) {
  static const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  static const bool toConsole = IsConsoleHandle(output);
  // Anything that went through C stdio before stays in front.
  std::fflush(stdout);
  if (text.empty()) return true;
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  return toConsole ? WriteConsoleText(output, text) : WriteBytes(output, text);
}

bool WriteStderr(std::string_view text) {
  static const HANDLE output = GetStdHandle(STD_ERROR_HANDLE);
  static const bool toConsole = IsConsoleHandle(output);
  std::fflush(stderr);
  if (text.empty()) return true;
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return false;
  return toConsole ? WriteConsoleText(output, text) : WriteBytes(output, text);
}

bool StderrIsTerminal() { return IsConsoleHandle(GetStdHandle(STD_ERROR_HANDLE)); }

void SkipStdinLine() {
  int c;
  do {
    c = std::getchar();
  } while (c != EOF && c != '\n');
}

}  // namespace sv
