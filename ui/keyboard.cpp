/*
 * Turns BIOS keystrokes from pc/keyboard into KeyCodes through makeKeyCode. getKey waits for a
 * key, while peekKey and pollKey check keyReady first and give 0 when nothing is waiting.
 */
#include "ui/keyboard.h"

#include "pc/keyboard.h"

namespace ui {

KeyCode makeKeyCode(uint8_t ascii, uint8_t scan) {
    if (ascii == 0 && scan == 0x0F) return KEY_SHIFT_TAB;
    if ((ascii == 0x08 || ascii == 0x7F) && scan == 0x0E) return KEY_BACKSPACE;
    if (ascii == 0x09 && scan == 0x0F) return KEY_TAB;
    if ((ascii == 0x0A || ascii == 0x0D) && (scan == 0x1C || scan == 0xE0)) return KEY_ENTER;
    // ASCII 0x1B with scan 1 (Esc) gives 257, KEY_ESC. Any other scan up to 0x22 paired with 0x1B
    // also becomes 256 + scan.
    if (ascii == 0x1B && scan >= 0x01 && scan <= 0x22) return static_cast<KeyCode>(256 + scan);
    // ASCII 0 or 0xE0 marks a key without a character: scan 0x48 gives 328, KEY_UP.
    if (ascii == 0xE0 || ascii == 0) return static_cast<KeyCode>(256 + scan);
    return ascii;
}

namespace {

KeyCode fromBios(pc::keyboard::BiosKey key) {
    return makeKeyCode(static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8));
}

}  // namespace

KeyCode getKey() { return fromBios(pc::keyboard::readKey()); }

bool keyPressed() { return pc::keyboard::keyReady(); }

KeyCode peekKey() { return keyPressed() ? fromBios(pc::keyboard::peekKey()) : 0; }

KeyCode pollKey() { return keyPressed() ? getKey() : 0; }

KeyCode waitForKeyIn(const BitSet& keys) {
    KeyCode key = 0;
    while (!bitsetContains(keys, key)) key = getKey();
    return key;
}

}  // namespace ui
