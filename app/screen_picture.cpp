// Pictures of the terminal window.
#include "app/screen_picture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/operations.h"
#include "pc/dos.h"
#include "ui/picture.h"

namespace app {

namespace {

// Four digits allow the numbers 0000 through 9999.
constexpr int LAST_NUMBER = 9999;
// A DOS write count is 16 bits, so data is written in pieces: 70000 bytes go as 32768, 32768 and
// 4464.
constexpr uint16_t WRITE_CHUNK = 32768;

struct PictureFiles {
    // Thirteen characters hold an 8.3 name and its terminator, for example "SCRN0042.ANS".
    char ans[13];
    char png[13];
    pc::dos::Handle ansHandle = 0;
    pc::dos::Handle pngHandle = 0;
};

// The terminal window's cells, row after row.
std::vector<uint8_t> terminalCells() {
    const ui::Window* window = appState.terminalWindow;
    const uint8_t* memory = appState.screen->videoMemory;
    std::vector<uint8_t> cells;
    for (int row = 0; row < window->height; ++row) {
        // Each cell takes two bytes, and the window's x and y are 1-based, so row r starts 2 * ((y
        // - 1 + r) * SCREEN_COLUMNS + x - 1) bytes into video memory.
        const uint8_t* from = memory + 2 * ((window->y - 1 + row) * ui::SCREEN_COLUMNS + window->x - 1);
        cells.insert(cells.end(), from, from + 2 * window->width);
    }
    return cells;
}

// SCRNnnnn with the extension.
void pictureName(char (&name)[13], int number, const char* extension) {
    // Each digit is computed on its own: 42 gives "SCRN0042".
    std::snprintf(name, sizeof name, "SCRN%c%c%c%c.%s", '0' + number / 1000 % 10, '0' + number / 100 % 10,
                  '0' + number / 10 % 10, '0' + number % 10, extension);
}

// Creates both files under the first free number; DOS error FILE_EXISTS
// when every number is taken, else the error that stopped the search.
uint16_t createFiles(PictureFiles& files) {
    for (int number = 0; number <= LAST_NUMBER; ++number) {
        pictureName(files.ans, number, "ANS");
        pictureName(files.png, number, "PNG");
        uint16_t error = pc::dos::createNewFile(files.ans, 0, files.ansHandle);
        if (error == pc::dos::FILE_EXISTS) continue;
        if (error != pc::dos::OK) return error;
        // When the PNG name is taken, the ANS file just made is closed and deleted and the search
        // moves on, so both files always share one number.
        error = pc::dos::createNewFile(files.png, 0, files.pngHandle);
        if (error == pc::dos::OK) return pc::dos::OK;
        pc::dos::closeFile(files.ansHandle);
        pc::dos::deleteFile(files.ans);
        if (error != pc::dos::FILE_EXISTS) return error;
    }
    return pc::dos::FILE_EXISTS;
}

// Writes all of `data` and closes the file; false when any of it failed
// (a full disk is a short write).
bool writeAndClose(pc::dos::Handle handle, const std::string& data) {
    bool ok = true;
    for (size_t at = 0; ok && at < data.size();) {
        const uint16_t count = static_cast<uint16_t>(std::min<size_t>(WRITE_CHUNK, data.size() - at));
        uint16_t done = 0;
        ok = pc::dos::writeFile(handle, data.data() + at, count, done) == pc::dos::OK && done == count;
        // Whatever was written counts even on a short write, but the loop still stops after it.
        at += done;
    }
    // The file is closed even after a failed write, so the handle is always released.
    return pc::dos::closeFile(handle) == pc::dos::OK && ok;
}

void announce(const PictureFiles& files) {
    // The highlighted announcement changes the window attribute, which is put back before the
    // closing newline.
    const uint16_t attribute = appState.terminalWindow->attribute;
    const std::string text =
        std::string("\r\n\033[1;37;44mScreen picture saved as ") + files.ans + " and " + files.png;
    showText(text.c_str());
    appState.terminalWindow->attribute = attribute;
    showLine("");
}

}  // namespace

void saveScreenPicture() {
    const ui::Window* window = appState.terminalWindow;
    const std::vector<uint8_t> cells = terminalCells();
    const std::string ans = ui::ansiPicture(cells.data(), window->width, window->height);
    std::string png;
    // Both pictures are built before any file is created, so a failure here leaves nothing on the
    // disk.
    if (!ui::pngPicture(cells.data(), window->width, window->height, png)) {
        displayWarning("The screen picture could not be made!  Not enough memory?");
        return;
    }
    PictureFiles files;
    const uint16_t error = createFiles(files);
    // This means all 10000 numbers are taken, not an error from the disk.
    if (error == pc::dos::FILE_EXISTS) {
        displayWarning("No free SCRNnnnn number!  Move or delete old screen pictures.");
        return;
    }
    bool saved = error == pc::dos::OK;
    if (saved) {
        // Both are written even when the first one fails, so both handles get closed before the
        // deletes.
        const bool ansWritten = writeAndClose(files.ansHandle, ans);
        const bool pngWritten = writeAndClose(files.pngHandle, png);
        saved = ansWritten && pngWritten;
        if (!saved) {
            pc::dos::deleteFile(files.ans);
            pc::dos::deleteFile(files.png);
        }
    }
    if (!saved) {
        displayWarning("The screen picture could not be saved!  Disk full?  Write-protected?");
        return;
    }
    announce(files);
}

int screenPictureCommand() {
    saveScreenPicture();
    return COMMAND_RAN;
}

}  // namespace app
