// The output step every displayed byte goes through, and the character sets
// of VT100 mode.
#include "terminal/sequences.h"
#include "ui/files.h"

namespace terminal {

namespace {

constexpr uint8_t SHIFT_OUT = 0x0E;
constexpr uint8_t SHIFT_IN = 0x0F;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t POUND = 0x9C;

// The line-drawing set: bytes 60h ('`') to 7Dh ('}') as displayed.
constexpr uint8_t FIRST_DRAWING = 0x60;
constexpr uint8_t LAST_DRAWING = 0x7D;
constexpr uint8_t LINE_DRAWING[LAST_DRAWING - FIRST_DRAWING + 1] = {
    0x04, 0xB1, 0xAF, 0x9F, 0x11, 0x10, 0xF8, 0xF1, 0xFC, 0x12, 0xD9, 0xBF, 0xDA, 0xC0, 0xC5,  // ` a-n
    0xC4, 0xC4, 0xC4, 0xC4, 0x5F, 0xC3, 0xB4, 0xC1, 0xC2, 0xB3, 0xF3, 0xF2, 0xE3, 0xED, 0x9C,  // o-}
};

}  // namespace

// CR is left out of the capture. Capture comes before display and after any character-set
// translation, so the file gets the bytes as shown.
void outputByte(uint8_t c) {
    if (ui::LineFile* capture = hooks.captureFile; capture != nullptr && c != '\r')
        ui::lfWriteChar(capture, static_cast<char>(c));
    ui::putChar(emulator.regionWindow, c);
}

void displayVt100(uint8_t c) {
    // The shift state stays in emulator.shiftOut for the bytes that follow. In VT100 mode SO and
    // SI are never displayed themselves.
    if (c == SHIFT_OUT || c == SHIFT_IN) {
        emulator.shiftOut = c == SHIFT_OUT;
        return;
    }
    // G1 is the active set while shifted out, G0 otherwise, and each has its own UK and graphics
    // flags. '#' lies outside 60h..7Dh, so the UK and drawing cases never compete.
    const bool uk = emulator.shiftOut ? emulator.g1Uk : emulator.g0Uk;
    const bool graphics = emulator.shiftOut ? emulator.g1Graphics : emulator.g0Graphics;
    if (uk && c == '#') outputByte(POUND);
    else if (graphics && c >= FIRST_DRAWING && c <= LAST_DRAWING) outputByte(LINE_DRAWING[c - FIRST_DRAWING]);
    else if (c == TAB && emulator.tabStopsDefined) tabForward();
    else outputByte(c);
}

void displayControlSequence() {
    outputByte(ESC);
    outputByte('[');
    // Each kept byte goes through outputByte, so control bytes and ESC held in the parameter text
    // take effect only now, and they are captured too.
    for (int i = 0; i < emulator.parameterTextLength; ++i) outputByte(static_cast<uint8_t>(emulator.parameterText[i]));
    outputByte(static_cast<uint8_t>(emulator.finalByte));
}

}  // namespace terminal
