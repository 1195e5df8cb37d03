// What the terminal loop sends to the line for a key: characters as they
// are, the editing keys as their control codes, Doorway mode's NUL + scan
// code, and the terminal key table for function and cursor keys.
#pragma once

#include "ui/keyboard.h"

namespace app {

// Sends ESC [ and the letter.
void sendCsiKey(char letter);
// Sends a key that is not a command key, outside Doorway mode, as the
// terminal key table says.
void sendTerminalKey(ui::KeyCode key);
// The control code for Backspace, Enter, Esc, Tab and Del; 0 for any other key.
uint8_t editingKeyCode(ui::KeyCode key);
// NUL, then the key's scan code.
void sendScanCode(ui::KeyCode key);

}  // namespace app
