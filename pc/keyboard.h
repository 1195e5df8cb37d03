// The BIOS keyboard buffer of (ASCII, scan code) pairs and the INT 16h
// services the program uses.
#pragma once
#include <cstdint>

namespace pc::keyboard {

// A key as INT 16h returns it: scan code in the high byte, ASCII in the low.
using BiosKey = uint16_t;

// INT 16h function 01h: is a key waiting? (an interrupt point; repeated empty
// answers let the machine idle).
bool keyReady();
// The waiting key without taking it (valid only when keyReady()).
BiosKey peekKey();
// INT 16h function 00h: take the next key, waiting at interrupt points.
BiosKey readKey();

// Host side: a key arrives. Returns false when the buffer is full.
bool pushKey(uint8_t ascii, uint8_t scan);
int bufferedKeys();
void resetKeyboard();

}  // namespace pc::keyboard
