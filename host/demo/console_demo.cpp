// A small PC program on the console, for the end-to-end tests and for trying
// the console by hand: a box-drawn, coloured screen, then every key pressed
// shown as its BIOS code. 'q' quits, 's' runs the command interpreter, 'f'
// stops as the program does on a fatal error.
// Usage: console_demo [SHUTDOWN_NOTE_FILE]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/console.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

void put(int row, int column, const std::string& text, uint8_t attribute) {
    uint8_t* cells = pc::video::memory();
    for (size_t i = 0; i < text.size() && column + i < 80; ++i) {
        cells[(row * 80 + column + i) * 2] = static_cast<uint8_t>(text[i]);
        cells[(row * 80 + column + i) * 2 + 1] = attribute;
    }
    pc::video::noteChange();
}

void drawScreen() {
    pc::video::resetVideo();
    std::string top = "\xC9" + std::string(38, '\xCD') + "\xBB";
    std::string bottom = "\xC8" + std::string(38, '\xCD') + "\xBC";
    put(0, 0, top, 0x1F);
    put(1, 0, "\xBA Tallyterm console demo               \xBA", 0x1F);
    put(2, 0, bottom, 0x1F);
    put(3, 0, " RED ", 0x4F);
    put(3, 5, " GREEN ", 0x2E);
    put(3, 12, "\x01\x02\x03\x10\x11\x7F\xE1\xB0\xB1\xB2", 0x07);
    put(4, 0, "Keys:", 0x0E);
    pc::video::setCursorPosition(4, 6);
}

}  // namespace

int main(int argc, char** argv) {
    const char* noteFile = argc > 1 ? argv[1] : nullptr;
    host::Console console;
    std::string error;
    if (!console.start(error)) {
        std::fprintf(stderr, "console_demo: %s\n", error.c_str());
        return 1;
    }
    int stopSignal = 0;
    console.setShutdownHook([&stopSignal](int signo) { stopSignal = signo; });
    drawScreen();
    int column = 6;
    while (stopSignal == 0) {
        if (!pc::keyboard::keyReady()) continue;
        pc::keyboard::BiosKey key = pc::keyboard::readKey();
        if ((key & 0xFF) == 'q') break;
        if ((key & 0xFF) == 'f') {
            std::printf("\nQX Fatal Error Encountered:  \"demo\"\n");
            std::fflush(stdout);
            std::exit(255);
        }
        if ((key & 0xFF) == 's') {
            std::puts("\ntype  EXIT  when done");
            std::fflush(stdout);
            int status = pc::runCommandInterpreter();
            put(5, 0, "Shell status " + std::to_string(status) + "  ", 0x07);
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "%04X", key);
        if (column > 75) column = 6;
        put(4, column, code, 0x0A);
        column += 5;
        pc::video::setCursorPosition(4, static_cast<uint8_t>(column));
    }
    console.stop();
    if (stopSignal != 0 && noteFile) {
        if (std::FILE* f = std::fopen(noteFile, "w")) {
            std::fprintf(f, "orderly shutdown on signal %d\n", stopSignal);
            std::fclose(f);
        }
    }
    return stopSignal ? 3 : 0;
}
