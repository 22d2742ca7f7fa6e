/*
 * Checks how console key events turn into the bytes a terminal would send, and which events count
 * as a key press. Each table row builds its event with Key and passes it to MapKeyEvent; the
 * returned character and the text left in pending are then joined, so one string states the whole
 * result. The separate IsKeyPress test starts from the same helper and changes one thing at a
 * time.
 */
#include <gtest/gtest.h>

#include "app/KeyReader.h"

namespace sv {
namespace {

ConsoleEvent Key(std::uint16_t virtualKey, std::uint8_t ch, std::uint32_t state = 0) {
  ConsoleEvent event;
  event.isKeyEvent = true;
  event.keyDown = true;
  event.virtualKey = virtualKey;
  event.ch = ch;
  event.controlState = state;
  return event;
}

struct KeyCase {
  const char* name;
  ConsoleEvent event;
  std::string expected;  // the returned character followed by what it left pending
};

class MapKeyEventTest : public testing::TestWithParam<KeyCase> {};

TEST_P(MapKeyEventTest, MapsLikeATerminal) {
  std::string pending;
  // The first byte is the return value and the rest waits in pending: Up returns Esc and leaves
  // "[A".
  const char c = MapKeyEvent(GetParam().event, pending);
  // A zero return means no input. Pending is left out of the joined string then, so the check
  // further down is what catches text left behind without a character.
  const std::string got = c == 0 ? std::string() : std::string(1, c) + pending;
  EXPECT_EQ(got, GetParam().expected);
  if (c != Esc) {
    EXPECT_EQ(pending, "");
  }
}

// A string rather than a char, so that + with a literal joins text.
const std::string E(1, Esc);

// Ctrl with a letter gives its control code, as 0x41 becomes 0x01. Right Alt together with left
// Ctrl counts as Ctrl, so 0x51 gives 0x11 and the '@' is dropped. Left Alt puts Esc before the
// character, right Alt alone does not.
INSTANTIATE_TEST_SUITE_P(
    Table, MapKeyEventTest,
    testing::Values(
        KeyCase{"PageUp", Key(0x21, 0), E + "[5~"}, KeyCase{"PageDown", Key(0x22, 0), E + "[6~"},
        KeyCase{"End", Key(0x23, 0), E + "[F"}, KeyCase{"Home", Key(0x24, 0), E + "[H"},
        KeyCase{"Left", Key(0x25, 0), E + "[D"}, KeyCase{"Up", Key(0x26, 0), E + "[A"},
        KeyCase{"Right", Key(0x27, 0), E + "[C"}, KeyCase{"Down", Key(0x28, 0), E + "[B"},
        KeyCase{"F1", Key(0x70, 0), E + "OP"}, KeyCase{"F2", Key(0x71, 0), E + "OQ"},
        KeyCase{"F3", Key(0x72, 0), E + "OR"}, KeyCase{"F4", Key(0x73, 0), E + "OS"},
        KeyCase{"F5", Key(0x74, 0), E + "[15~"}, KeyCase{"F6", Key(0x75, 0), E + "[17~"},
        KeyCase{"F7", Key(0x76, 0), E + "[18~"}, KeyCase{"F8", Key(0x77, 0), E + "[19~"},
        KeyCase{"F9", Key(0x78, 0), E + "[20~"}, KeyCase{"F10", Key(0x79, 0), E + "[21~"},
        KeyCase{"F11", Key(0x7A, 0), E + "[22~"}, KeyCase{"F12", Key(0x7B, 0), E + "[24~"},
        KeyCase{"F5WithCtrl", Key(0x74, 0, LeftCtrlPressed), E + "[15~"},
        KeyCase{"CtrlA", Key(0x41, 'a', LeftCtrlPressed), "\x01"},
        KeyCase{"CtrlZRight", Key(0x5A, 'z', RightCtrlPressed), "\x1a"},
        KeyCase{"Ctrl3", Key(0x33, '3', LeftCtrlPressed), E},
        KeyCase{"Ctrl7", Key(0x37, '7', LeftCtrlPressed), "\x1f"},
        KeyCase{"Ctrl8", Key(0x38, '8', LeftCtrlPressed), ""},
        KeyCase{"CtrlLeft", Key(0x25, 0, LeftCtrlPressed), ""},
        KeyCase{"AltGrQ", Key(0x51, '@', RightAltPressed | LeftCtrlPressed), "\x11"},
        KeyCase{"LeftAltX", Key(0x58, 'x', LeftAltPressed), E + "x"},
        KeyCase{"RightAltX", Key(0x58, 'x', RightAltPressed), "x"},
        KeyCase{"ShiftTab", Key(0x09, 9, ShiftPressed), E + "[Z"}, KeyCase{"Tab", Key(0x09, 9), "\t"},
        KeyCase{"Backspace", Key(0x08, 8), "\b"}, KeyCase{"Enter", Key(0x0D, 13), "\r"},
        KeyCase{"LetterE", Key(0x45, 'e'), "e"}, KeyCase{"HighCharacter", Key(0, 254), "\xfe"},
        KeyCase{"Character255", Key(0, 255), ""}, KeyCase{"ControlCharacter", Key(0, 7), ""},
        KeyCase{"InsertHasNoCharacter", Key(0x2D, 0), ""}),
    [](const testing::TestParamInfo<KeyCase>& param) { return param.param.name; });

}  // namespace
}  // namespace sv

namespace sv {
namespace {

TEST(IsKeyPressTest, IgnoresKeyUpModifiersAndOtherEvents) {
  ConsoleEvent event = Key(0x45, 'e');
  EXPECT_TRUE(IsKeyPress(event));
  event.keyDown = false;
  EXPECT_FALSE(IsKeyPress(event));
  // The virtual keys of Shift, Ctrl and Alt: pressing one alone is no input.
  for (std::uint16_t modifier : {std::uint16_t{0x10}, std::uint16_t{0x11}, std::uint16_t{0x12}}) EXPECT_FALSE(IsKeyPress(Key(modifier, 0, ShiftPressed)));
  // isKeyEvent keeps its default here while the other fields look like a pressed key, so only the
  // kind of event can cause the refusal.
  ConsoleEvent mouse;
  mouse.keyDown = true;
  mouse.virtualKey = 0x45;
  EXPECT_FALSE(IsKeyPress(mouse));
}

}  // namespace
}  // namespace sv
