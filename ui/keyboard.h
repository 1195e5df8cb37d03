// Keyboard input through the BIOS. A keystroke's (ASCII, scan code) pair
// becomes one 16-bit KeyCode: 1 to 255 a typed character, 256 + scan code any
// other key; Esc, Backspace, Tab and Enter always come out as their keys.
#pragma once
#include <cstdint>

#include "ui/containers.h"

namespace ui {

using KeyCode = uint16_t;

constexpr KeyCode KEY_ESC = 257;
constexpr KeyCode KEY_BACKSPACE = 270;
constexpr KeyCode KEY_TAB = 271;
constexpr KeyCode KEY_ENTER = 284;
constexpr KeyCode KEY_F1 = 315;
constexpr KeyCode KEY_F2 = 316;
constexpr KeyCode KEY_F3 = 317;
constexpr KeyCode KEY_F4 = 318;
constexpr KeyCode KEY_F10 = 324;
constexpr KeyCode KEY_HOME = 327;
constexpr KeyCode KEY_UP = 328;
constexpr KeyCode KEY_PGUP = 329;
constexpr KeyCode KEY_LEFT = 331;
constexpr KeyCode KEY_RIGHT = 333;
constexpr KeyCode KEY_END = 335;
constexpr KeyCode KEY_DOWN = 336;
constexpr KeyCode KEY_PGDN = 337;
constexpr KeyCode KEY_INS = 338;
constexpr KeyCode KEY_DEL = 339;
constexpr KeyCode KEY_CTRL_LEFT = 371;
constexpr KeyCode KEY_CTRL_RIGHT = 372;
constexpr KeyCode KEY_SHIFT_TAB = 461;

KeyCode makeKeyCode(uint8_t ascii, uint8_t scan);
// Waits for a keystroke and takes it.
KeyCode getKey();
// True when a keystroke is waiting (it stays in the buffer).
bool keyPressed();
// The next keystroke if one is waiting, else 0 at once.
KeyCode pollKey();
// The keystroke waiting, left in the buffer for whoever reads keys next; 0
// when none is waiting.
KeyCode peekKey();
// Reads keys until one is in the set (a set holding 0 returns 0 at once).
KeyCode waitForKeyIn(const BitSet& keys);

}  // namespace ui
