// The terminal loop, the program's only main loop: each pass sends at most
// one keystroke to the line (or runs its command), hands every received
// byte to the terminal emulator and the ZModem watch, and every so often
// looks at CTS (while flow control is still off) and at the carrier.
#pragma once
#include <cstdint>

#include "ui/keyboard.h"

namespace app {

struct LoopState {
    uint16_t patternIndex = 0;    // the ZModem watch's place in its pattern
    uint16_t flowCheckCount = 0;  // passes since CTS was last tested
    uint16_t idleCount = 0;       // passes with no key and no received byte
    int32_t carrierSince = 0;     // tick count when the carrier was seen up; 0 none
    uint32_t lastNoPortNote = 0;  // tick count when the note that no port is open was shown
    bool noPortNoteShown = false;
    bool quit = false;
};

// Passes until the quit flag is set.
void runTerminalLoop();
void loopPass(LoopState& state);

// The steps of a pass.
void handleKey(ui::KeyCode key, LoopState& state);
void flowCheck(LoopState& state);
void carrierWatch(LoopState& state);

// True while the loop runs and is between commands: a shutdown asked for
// now can wait for the end of the pass.
bool loopBetweenCommands();
// Ends the loop after the current pass.
void stopLoop();

// Forgets the loop's module state (tests).
void resetTerminalLoop();

}  // namespace app
