// Select graphic rendition: ANSI colours and attributes into the region
// window's PC text attribute.
#include "terminal/sequences.h"

namespace terminal {

namespace {

constexpr uint16_t NORMAL_ATTRIBUTE = 0x07;
constexpr uint8_t MONOCHROME_DISPLAY = 0x02;  // Screen display flags
constexpr int UNDERLINE_FOREGROUND = 1;        // underline on a monochrome display

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white)
// as PC colours.
constexpr int PC_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void selectGraphicRendition() {
    ui::Window* region = emulator.regionWindow;
    if (emulator.parameterCount == 0) {
        region->attribute = NORMAL_ATTRIBUTE;
        return;
    }
    const int low = region->attribute & 0x0F, high = (region->attribute >> 4) & 0x0F;
    int foreground = low % 8, background = high % 8;
    bool bright = low > 7, blink = high > 7;
    const bool monochrome = (region->screen->displayFlags & MONOCHROME_DISPLAY) != 0;
    for (int i = 0; i < emulator.parameterCount; ++i) {
        const int value = emulator.parameters[i];
        switch (value) {
        case 0:
            foreground = 7;
            background = 0;
            bright = blink = false;
            break;
        case 1:
            bright = true;
            break;
        case 2:
            bright = false;
            break;
        case 4:
            if (monochrome) foreground = UNDERLINE_FOREGROUND;
            break;
        case 5:
        case 6:
            blink = true;
            break;
        case 7: {
            const int swapped = foreground;
            foreground = background;
            background = swapped;
            break;
        }
        case 8:
            foreground = background;
            bright = blink = false;
            break;
        default:
            if (value >= 30 && value <= 37) foreground = PC_COLOUR[value - 30];
            else if (value >= 40 && value <= 47) background = PC_COLOUR[value - 40];
            break;
        }
    }
    region->attribute = static_cast<uint16_t>(foreground + 16 * background + (bright ? 8 : 0) + (blink ? 128 : 0));
}

}  // namespace terminal
