// Tab stops of VT100 mode: set, used by HT, back tab, cleared. Columns are
// those of the terminal window.
#include "terminal/sequences.h"

namespace terminal {

namespace {

// The bitset has 88 bits, more than the 80 columns. setStop ignores columns outside 0..87, and
// stopAt reports no stop at a negative column.
constexpr int TAB_STOP_BITS = 88;
constexpr int LAST_COLUMN = 80;

bool stopAt(int column) { return column >= 0 && ui::bitsetContains(emulator.tabStops, static_cast<uint32_t>(column)); }

void setStop(int column, bool on) {
    if (column >= 0 && column < TAB_STOP_BITS) ui::bitsetElement(emulator.tabStops, static_cast<uint32_t>(column)) = on;
}

}  // namespace

void setTabStop() {
    emulator.vt100Mode = true;
    // The first ESC H clears every bit and sets the standard stops at 1, 9, ... 73, then adds one
    // at the cursor. With the cursor at 5 this gives stops at 1, 5, 9 and so on.
    if (!emulator.tabStopsDefined) {
        ui::bitsetSetRange(emulator.tabStops, 0, TAB_STOP_BITS - 1, false);
        for (int column = 1; column <= 73; column += 8) setStop(column, true);
        emulator.tabStopsDefined = true;
    }
    setStop(ui::cursorColumn(terminalWindow()), true);
}

void tabForward() {
    // The search starts right of the cursor and ends at column 80 when no stop lies before it, so
    // from column 75 with the standard stops the cursor lands on 80.
    int column = ui::cursorColumn(terminalWindow()) + 1;
    while (column < LAST_COLUMN && !stopAt(column)) ++column;
    ui::setCursorColumn(terminalWindow(), column < LAST_COLUMN ? column : LAST_COLUMN);
}

void backTab() {
    const int current = ui::cursorColumn(terminalWindow());
    // At column 1 the cursor stays where it is.
    if (current - 1 == 0) return;
    int column;
    if (emulator.tabStopsDefined) {
        column = current - 1;
        while (column > 1 && !stopAt(column)) --column;
        if (column < 1) column = 1;
    } else if ((current - 1) % 8 == 0) {
        column = current - 8;
    } else {
        column = 8 * ((current - 1) / 8) + 1;
    }
    ui::setCursorColumn(terminalWindow(), column);
}

void clearTabStop() {
    if (defaultParameter()) {
        setStop(ui::cursorColumn(terminalWindow()), false);
    } else if (emulator.parameterCount == 1 && emulator.parameters[0] == 3) {
        // Clearing all stops leaves tabStopsDefined set, so HT then runs to column 80.
        ui::bitsetSetRange(emulator.tabStops, 0, TAB_STOP_BITS - 1, false);
    } else {
        displayControlSequence();
    }
}

}  // namespace terminal
