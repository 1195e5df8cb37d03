// The emulator's own operations, shared between its modules: the output
// step, the escape and control-sequence handlers, and the bytes it reads
// straight from the port.
#pragma once
#include <cstdint>

#include "terminal/emulator.h"

namespace terminal {

constexpr uint8_t ESC = 0x1B;

// What the program around the emulator gave it at initialisation.
extern TerminalHooks hooks;
inline ui::Window* terminalWindow() { return hooks.window; }

// ------------------------------------------------------------------ output

// Every displayed byte: into the capture file while capture is on (not CR),
// then the teletype output on the region window.
void outputByte(uint8_t c);
// A ground-state byte in VT100 mode: shift-out and shift-in, the UK and
// line-drawing sets, and tab stops.
void displayVt100(uint8_t c);
// The current control sequence shown as received: ESC, '[', the parameter
// text and the final byte.
void displayControlSequence();

// ---------------------------------------------------------------- handlers

// ESC followed by x.
void runEscape(uint8_t x);
// The control sequence whose final byte is emulator.finalByte (40h..7Ah).
void runControlSequence();

// The repeat count of a sequence: the first parameter when there is exactly
// one, else 1.
inline int repeatCount() { return emulator.parameterCount == 1 ? emulator.parameters[0] : 1; }
// True when the sequence has no parameter or the single parameter 0.
inline bool defaultParameter() {
    return emulator.parameterCount == 0 || (emulator.parameterCount == 1 && emulator.parameters[0] == 0);
}

void cursorUp(int n);
void cursorDown(int n);
// Cursor position relative to the address window, limited to it.
void positionCursor(int row, int column);
void saveCursorPosition();
void restoreCursorPosition();
void deleteLines(int n);

void clearScreen();
void eraseInDisplay();
void eraseInLine();

void setTabStop();
void tabForward();
void backTab();
void clearTabStop();

void setScrollingRegion();
void setOrResetMode(bool set);
void selectGraphicRendition();
void identify();
void deviceStatusReport();
void privateRectangle();

// ------------------------------------------------------------------ port

// The next byte from the line within `ticks` BIOS ticks, or -1 (also when no
// line is open). Such bytes are neither displayed nor captured.
inline int16_t readPortByte(int16_t ticks) { return hooks.readLineByte(ticks); }
// Queues a reply for the host.
inline void reply(const char* text) { hooks.reply(text); }

}  // namespace terminal
