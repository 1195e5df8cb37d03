// The terminal key table.
#include "app/terminal_keys.h"

#include "app/app_state.h"
#include "terminal/emulator.h"

namespace app {

namespace {

// Extended key codes, numbered like the ones sendScanCode subtracts 256 from.
constexpr ui::KeyCode KEY_CTRL_HOME = 375;
constexpr ui::KeyCode KEY_CTRL_PGUP = 388;
constexpr uint8_t DEL = 127;

}  // namespace

void sendCsiKey(char letter) {
    // The X is a placeholder at index 2: the letter 'H' gives ESC [ H.
    char sequence[] = "\033[X";
    sequence[2] = letter;
    sendString(sequence);
}

void sendScanCode(ui::KeyCode key) {
    sendChar(0);
    // For key codes above 255, subtracting 256 leaves the scan code byte.
    sendChar(static_cast<uint8_t>(key - 256));
}

uint8_t editingKeyCode(ui::KeyCode key) {
    switch (key) {
    case ui::KEY_BACKSPACE: return 8;
    case ui::KEY_ENTER: return 13;
    case ui::KEY_ESC: return 27;
    case ui::KEY_TAB: return 9;
    case ui::KEY_DEL: return DEL;
    default: return 0;
    }
}

void sendTerminalKey(ui::KeyCode key) {
    // The VT100 mode changes only F3 and F4. Application cursor keys switch the arrows from ESC [
    // to ESC O. Home and End always send ESC [ H and ESC [ K.
    const bool vt100 = terminal::emulator.vt100Mode;
    const bool application = terminal::emulator.applicationCursorKeys;
    switch (key) {
    case ui::KEY_F1: sendString("\033OP"); break;
    case ui::KEY_F2: sendString("\033OQ"); break;
    case ui::KEY_F3: sendString(vt100 ? "\033OR" : "\033Ow"); break;
    case ui::KEY_F4: sendString(vt100 ? "\033OS" : "\033Ox"); break;
    case ui::KEY_HOME: sendCsiKey('H'); break;
    case ui::KEY_UP: application ? sendString("\033OA") : sendCsiKey('A'); break;
    case ui::KEY_LEFT: application ? sendString("\033OD") : sendCsiKey('D'); break;
    case ui::KEY_RIGHT: application ? sendString("\033OC") : sendCsiKey('C'); break;
    case ui::KEY_END: sendCsiKey('K'); break;
    case ui::KEY_DOWN: application ? sendString("\033OB") : sendCsiKey('B'); break;
    case KEY_CTRL_HOME: sendCsiKey('L'); break;
    case KEY_CTRL_PGUP: sendCsiKey('M'); break;
    default: sendScanCode(key); break;
    }
}

}  // namespace app
