// The console key mapping on arbitrary key events, one after another as a
// console would deliver them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/KeyReader.h"

namespace {

constexpr std::size_t EventBytes = 9;

sv::ConsoleEvent EventFrom(const std::uint8_t* p) {
  sv::ConsoleEvent event;
  event.isKeyEvent = p[0] & 1;
  event.keyDown = p[0] & 2;
  event.virtualKey = static_cast<std::uint16_t>(p[1] << 8 | p[2]);
  event.ch = p[3];
  std::memcpy(&event.controlState, p + 4, 4);
  return event;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string pending = "unchanged";
  for (std::size_t at = 0; at + EventBytes <= size; at += EventBytes) {
    const sv::ConsoleEvent event = EventFrom(data + at);
    (void)sv::IsKeyPress(event);
    const std::string before = pending;
    const char key = sv::MapKeyEvent(event, pending);
    // Only an ESC may start a sequence; every other result leaves it alone.
    if (key != sv::Esc && pending != before) std::abort();
    if (key == sv::Esc && pending != before && pending.empty()) std::abort();
    if (pending.size() > 8 && pending != before) std::abort();
  }
  return 0;
}
