// The emulator's state, its byte parser and its lifecycle.
#include "terminal/emulator.h"

#include "terminal/sequences.h"
#include "ui/heap.h"

namespace terminal {

TerminalEmulator emulator;
TerminalHooks hooks;

namespace {

constexpr uint8_t FORM_FEED = 0x0C;
constexpr uint8_t FIRST_FINAL = 0x40;
constexpr uint8_t LAST_FINAL = 'z';
constexpr uint8_t CANCEL = '!';

void addParameter(int16_t value) {
    // Values past the twelfth are ignored.
    if (emulator.parameterCount < MAX_PARAMETERS) emulator.parameters[emulator.parameterCount++] = value;
}

// One value of the parameter text: a signed decimal number that fits 16
// bits. An empty part, and any text that is not such a number, is 0.
class ParameterValue {
public:
    void add(char c) {
        if (c >= '0' && c <= '9' && valid_) {
            magnitude_ = magnitude_ * 10 + (c - '0');
            digits_ = true;
            if (magnitude_ > 32768) valid_ = false;
        } else if ((c == '-' || c == '+') && !started_) {
            negative_ = c == '-';
        } else {
            valid_ = false;
        }
        started_ = true;
    }
    bool started() const { return started_; }
    int16_t value() const {
        if (!valid_ || !digits_) return 0;
        const int32_t value = negative_ ? -magnitude_ : magnitude_;
        return value > 32767 ? 0 : static_cast<int16_t>(value);
    }

private:
    int32_t magnitude_ = 0;
    bool negative_ = false;
    bool digits_ = false;
    bool valid_ = true;
    bool started_ = false;
};

// The parameter text becomes the parameter list; ';' and blanks separate
// the values (a separator at the very end starts none), and a leading '?'
// or '=' is the private marker, a first value of -1. The text itself stays
// as received, for display.
void parseParameters() {
    emulator.parameterCount = 0;
    const char* text = emulator.parameterText;
    const int length = emulator.parameterTextLength;
    int i = 0;
    if (length > 0 && (text[0] == '?' || text[0] == '=')) {
        addParameter(-1);
        i = 1;
    }
    ParameterValue part;
    for (; i < length; ++i) {
        if (text[i] == ';' || text[i] == ' ') {
            addParameter(part.value());
            part = ParameterValue{};
        } else {
            part.add(text[i]);
        }
    }
    if (part.started()) addParameter(part.value());
}

void groundByte(uint8_t c) {
    if (c == ESC) {
        emulator.state = ESCAPE;
    } else if (c == FORM_FEED) {
        clearScreen();
    } else if (c == 0) {
        // NUL shows the next byte as a glyph, but only for Doorway hosts.
        if (emulator.doorwayMode) outputByte(c);
    } else if (emulator.vt100Mode) {
        displayVt100(c);
    } else {
        outputByte(c);
    }
}

void controlSequenceByte(uint8_t c) {
    if (c >= FIRST_FINAL && c <= LAST_FINAL) {
        parseParameters();
        emulator.finalByte = c;
        runControlSequence();
        emulator.parameterTextLength = 0;
        emulator.state = GROUND;
    } else if (c == CANCEL) {
        emulator.parameterTextLength = 0;
        emulator.state = GROUND;
    } else if (emulator.parameterTextLength < MAX_PARAMETER_TEXT) {
        // Bytes past the text's room are ignored.
        emulator.parameterText[emulator.parameterTextLength++] = static_cast<char>(c);
    }
}

}  // namespace

void initialiseTerminal(const TerminalHooks& given) {
    hooks = given;
    emulator.regionWindow = emulator.addressWindow = hooks.window;
}

void terminalFeed(uint8_t c) {
    switch (emulator.state) {
    case GROUND:
        groundByte(c);
        break;
    case ESCAPE:
        if (c == '[') {
            emulator.state = CONTROL_SEQUENCE;
        } else {
            emulator.state = GROUND;
            emulator.parameterCount = 0;
            runEscape(c);
        }
        break;
    default:
        controlSequenceByte(c);
        break;
    }
}

void resetTerminal() {
    ui::Window* window = terminalWindow();
    window->attribute = hooks.ownAttribute();
    emulator.parameterCount = 0;
    if (emulator.doorwayMode) setDoorwayMode(false);
    setScrollingRegion();
    emulator.addressWindow = window;
    window->screen->autoWrap = true;
    emulator.vt100Mode = false;
    emulator.shiftOut = false;
    emulator.g0Uk = emulator.g0Graphics = emulator.g1Uk = emulator.g1Graphics = false;
    emulator.applicationCursorKeys = false;
    emulator.tabStopsDefined = false;
}

void setDoorwayMode(bool on) {
    emulator.doorwayMode = on;
    hooks.doorwayChanged();
}

void setCaptureFile(ui::LineFile* file) { hooks.captureFile = file; }

void restartTerminalModule() {
    if (emulator.regionWindow != nullptr && emulator.regionWindow != terminalWindow())
        ui::destroyWindow(emulator.regionWindow, true);
    ui::heapFree(emulator.savedScreen);
    emulator = TerminalEmulator{};
    hooks = TerminalHooks{};
}

}  // namespace terminal
