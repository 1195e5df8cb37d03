// The two ways out of the program's screen: the DOS shell (the DOS screen
// is put back while the command interpreter runs) and the fatal-error stop.
// Also screen snapshots, copies of the whole display.
#pragma once
#include <cstdint>

#include "ui/screen.h"

namespace ui {

struct ScreenSnapshot {
    Screen* screen = nullptr;
    uint8_t* cells = nullptr;  // 4000 bytes
};

ScreenSnapshot* takeSnapshot();
// Puts the cells back on the display and frees them (and the record when asked).
void destroySnapshot(ScreenSnapshot* snapshot, bool freeRecord);

// Runs COMSPEC with the DOS screen on the display, then puts the program's
// screen back; what the shell left becomes the DOS screen for the exit.
void dosShell();

// Puts the DOS screen back, prints
//   \nQX Fatal Error Encountered:  "<message>"
// on standard output and ends the program with exit code 255.
[[noreturn]] void fatalError(const char* message);

}  // namespace ui
