// The DOS shell, screen snapshots and the fatal-error stop.
#include "ui/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "pc/machine.h"
#include "pc/video.h"
#include "ui/cells.h"
#include "ui/heap.h"

namespace ui {

// A failed cell allocation, or no Screen yet, still returns the record; destroySnapshot then skips
// the copy back.
ScreenSnapshot* takeSnapshot() {
    auto* snapshot = new (std::nothrow) ScreenSnapshot;
    if (!snapshot) return nullptr;
    snapshot->screen = theScreen();
    snapshot->cells = static_cast<uint8_t*>(heapAllocate(pc::video::BYTES));
    if (snapshot->cells && snapshot->screen)
        std::memcpy(snapshot->cells, snapshot->screen->videoMemory, pc::video::BYTES);
    return snapshot;
}

void destroySnapshot(ScreenSnapshot* snapshot, bool freeRecord) {
    if (!snapshot) return;
    if (snapshot->cells && snapshot->screen) {
        // The cells go straight into video memory, so cells::changed follows the copy.
        std::memcpy(snapshot->screen->videoMemory, snapshot->cells, pc::video::BYTES);
        cells::changed();
    }
    heapFree(snapshot->cells);
    snapshot->cells = nullptr;
    if (freeRecord) delete snapshot;
}

void dosShell() {
    Screen* screen = theScreen();
    if (!screen || !screen->dosImage) return;
    // The program's display is captured before the DOS image overwrites it, and its cursor is kept
    // in programRow and programColumn.
    ScreenSnapshot* snapshot = takeSnapshot();
    std::memcpy(screen->videoMemory, screen->dosImage, pc::video::BYTES);
    cells::changed();
    uint8_t programRow, programColumn;
    pc::video::getCursorPosition(programRow, programColumn);
    pc::video::setCursorPosition(screen->dosRow, screen->dosColumn);

    std::puts("\ntype  EXIT  when done");
    std::fflush(stdout);
    // With COMSPEC empty no interpreter runs, but the screens are still swapped and restored.
    if (!pc::environment("COMSPEC").empty()) pc::runCommandInterpreter();

    // What the shell left on screen, and its cursor, become the DOS image that restoreDosScreen
    // shows at exit.
    pc::video::getCursorPosition(screen->dosRow, screen->dosColumn);
    std::memcpy(screen->dosImage, screen->videoMemory, pc::video::BYTES);
    pc::video::setCursorPosition(programRow, programColumn);
    destroySnapshot(snapshot, true);
}

void fatalError(const char* message) {
    // The DOS screen is restored first, so the message prints on it rather than over the program's
    // display.
    if (Screen* screen = theScreen()) restoreDosScreen(screen);
    std::printf("\nQX Fatal Error Encountered:  \"%s\"\n", message);
    std::fflush(stdout);
    std::exit(255);
}

}  // namespace ui
