// What the emulator needs from the program around it, given once when the
// terminal window exists: the window itself, the terminal's own attribute,
// the capture file, where replies to the host go, how bytes are read
// straight from the line, and who hears that Doorway mode changed. Every
// hook is given; the capture file may be null.
#pragma once
#include <cstdint>

#include "ui/files.h"
#include "ui/screen.h"

namespace terminal {

struct TerminalHooks {
    ui::Window* window = nullptr;  // the terminal window, rows 1-24, with its scroll-back buffer
    // The terminal's own attribute, which a full reset gives the window.
    uint16_t (*ownAttribute)() = nullptr;
    // The capture file: every displayed byte but CR is copied into it while
    // it is open (not null). The program says when it opens or closes one
    // (setCaptureFile).
    ui::LineFile* captureFile = nullptr;
    // Queues a reply for the host.
    void (*reply)(const char* text) = nullptr;
    // The next byte from the line within `ticks` BIOS ticks, or -1 (also
    // when no line is open).
    int16_t (*readLineByte)(int16_t ticks) = nullptr;
    // Doorway mode was switched on or off.
    void (*doorwayChanged)() = nullptr;
};

}  // namespace terminal
