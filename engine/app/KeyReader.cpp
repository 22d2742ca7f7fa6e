#include "app/KeyReader.h"

#include <cstdint>

namespace sv {

std::string PendingKeys;

namespace {

constexpr std::uint16_t VkTab = 0x09;
constexpr std::uint16_t VkShift = 0x10;
constexpr std::uint16_t VkControl = 0x11;
constexpr std::uint16_t VkMenu = 0x12;
constexpr std::uint16_t VkLeft = 0x25;
constexpr std::uint16_t VkDown = 0x28;

// Sequences after ESC for Page Up, Page Down, End, Home (0x21 to 0x24).
const char* const NavigationSequences[] = {"[5~", "[6~", "[F", "[H"};
// Left, Up, Right, Down (0x25 to 0x28).
const char* const ArrowSequences[] = {"[D", "[A", "[C", "[B"};
// F1 to F12 (0x70 to 0x7B).
const char* const FunctionSequences[] = {"OP",   "OQ",   "OR",   "OS",   "[15~", "[17~",
                                         "[18~", "[19~", "[20~", "[21~", "[22~", "[24~"};

char StartSequence(std::string& pending, const char* sequence) {
  pending = sequence;
  return Esc;
}

}  // namespace

char MapKeyEvent(const ConsoleEvent& event, std::string& pending) {
  const std::uint16_t key = event.virtualKey;
  const std::uint32_t state = event.controlState;

  if (key >= 0x21 && key <= 0x24) return StartSequence(pending, NavigationSequences[key - 0x21]);
  if (key >= 0x70 && key <= 0x7B) return StartSequence(pending, FunctionSequences[key - 0x70]);

  if (state & (RightCtrlPressed | LeftCtrlPressed)) {
    if (key >= 0x41 && key <= 0x5A) return static_cast<char>(key - 0x40);
    if (key >= 0x33 && key <= 0x37) return static_cast<char>(key - 0x18);
    return 0;
  }

  const std::uint8_t ch = event.ch;
  if (ch == 0) {
    if (key >= VkLeft && key <= VkDown) return StartSequence(pending, ArrowSequences[key - VkLeft]);
    return 0;
  }
  if (ch == VkTab) {
    if (state & ShiftPressed) return StartSequence(pending, "[Z");
    return 9;
  }
  if (ch == 8 || ch == 13 || ch == 27 || (ch >= 32 && ch <= 254)) {
    if (state & LeftAltPressed) {
      pending.assign(1, static_cast<char>(ch));
      return Esc;
    }
    return static_cast<char>(ch);
  }
  return 0;
}

bool IsKeyPress(const ConsoleEvent& event) {
  const bool modifierOnly =
      event.virtualKey == VkShift || event.virtualKey == VkControl || event.virtualKey == VkMenu;
  return event.isKeyEvent && event.keyDown && !modifierOnly;
}

char ReadConsoleChar(bool wait) {
  if (!PendingKeys.empty()) {
    const char first = PendingKeys.front();
    PendingKeys.erase(0, 1);
    return first;
  }
  if (!wait && PendingConsoleEvents() == 0) return 0;
  for (;;) {
    ConsoleEvent event;
    if (!ReadConsoleEvent(event)) return 0;
    if (IsKeyPress(event)) return MapKeyEvent(event, PendingKeys);
    if (!wait) return 0;
  }
}

std::string ReadConsoleKey(bool wait) {
  const char c = ReadConsoleChar(wait);
  if (c == 0) return {};
  std::string result(1, c);
  if (c != Esc) return result;
  while (const char next = ReadConsoleChar(false)) result += next;
  return result;
}

}  // namespace sv
