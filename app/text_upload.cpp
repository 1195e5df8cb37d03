// The paced text upload.
#include "app/text_upload.h"

#include <cstring>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/file_name_prompt.h"
#include "app/operations.h"
#include "comms/port_ops.h"
#include "ui/files.h"
#include "ui/keyboard.h"
#include "ui/status.h"

namespace app {

namespace {

constexpr uint16_t FILE_BUFFER_SIZE = 512;
constexpr size_t LINE_BUFFER_SIZE = 2048;
// A piece this long may be followed by more of the same line.
constexpr size_t LONGEST_PIECE = LINE_BUFFER_SIZE - 1;
constexpr uint8_t CARRIAGE_RETURN = 13;
// Pauses of a paced upload, in milliseconds.
constexpr int BEFORE_BYTE_MS = 25;
constexpr int BEFORE_LINE_END_MS = 50;
constexpr int AFTER_LINE_END_MS = 75;
constexpr int AFTER_LINE_MS = 300;
// A byte that has not left in this many ticks is held up by the line: from
// then on the keyboard is watched while waiting, so that Esc ends the upload.
constexpr uint32_t STUCK_TICKS = 18;

struct Upload {
    ui::LineFile* file = nullptr;
    bool paced = true;
    bool abort = false;
};

void pause(const Upload& upload, int milliseconds) {
    if (upload.paced) ui::delayMs(milliseconds);
}

void handleKey(Upload& upload, ui::KeyCode key) {
    if (key == ui::KEY_ENTER) upload.paced = false;
    else if (key == ui::KEY_ESC) upload.abort = true;
}

// Shows the host's echo until the transmit ring is empty, so that no more
// than one byte of the text ever waits in it. False when the user gave up
// on a line that does not take the bytes.
bool waitForTransmitter(Upload& upload) {
    drainReceived();
    const uint32_t start = readTicks();
    while (comms::portTxPending(openPort()) != 0) {
        drainReceived();
        const uint32_t now = readTicks();
        if (now >= start && now - start < STUCK_TICKS) continue;
        handleKey(upload, ui::pollKey());
        if (upload.abort) return false;
    }
    return true;
}

void sendByte(Upload& upload, char c) {
    if (!waitForTransmitter(upload)) return;
    pause(upload, BEFORE_BYTE_MS);
    sendChar(static_cast<uint8_t>(c));
}

void sendBytes(Upload& upload, const char* text, size_t n) {
    for (size_t i = 0; i < n && !upload.abort; ++i) sendByte(upload, text[i]);
}

// The CR that ends a line, with its pauses; then a look at the keyboard.
void endLine(Upload& upload) {
    drainReceived();
    pause(upload, BEFORE_LINE_END_MS);
    sendChar(CARRIAGE_RETURN);
    pause(upload, AFTER_LINE_END_MS);
    drainReceived();
    pause(upload, AFTER_LINE_MS);
    handleKey(upload, ui::pollKey());
}

// Sends the file line by line. A line longer than the line buffer is read
// in pieces and still goes out whole, with one CR at its end; a CR LF split
// between two pieces still ends the line.
void sendLines(Upload& upload) {
    char buffer[LINE_BUFFER_SIZE];
    bool lineStarted = false;  // a piece of the current line has gone out
    bool heldCr = false;       // a full piece ended in CR: perhaps half of a CR LF
    while (!upload.abort) {
        const bool more = ui::lfReadLine(buffer, sizeof buffer, upload.file) != 0;
        const char* text = buffer;
        size_t length = more ? std::strlen(buffer) : 0;
        const bool endsLine = length < LONGEST_PIECE;
        if (heldCr) {
            heldCr = false;
            if (more && buffer[0] == '\n') {
                endLine(upload);
                lineStarted = false;
                ++text;
                --length;
                // Nothing but the LF before the end of the file.
                if (length == 0 && endsLine && (upload.file->file->flags & ui::BF_EOF)) break;
            } else {
                sendByte(upload, '\r');
            }
        }
        if (!more) {
            if (lineStarted && !upload.abort) endLine(upload);
            break;
        }
        if (upload.abort) break;
        if (!endsLine && text[length - 1] == '\r') {
            heldCr = true;
            --length;
        }
        if (!lineStarted && endsLine && length == 0) sendByte(upload, ' ');
        sendBytes(upload, text, length);
        lineStarted = true;
        if (endsLine && !upload.abort) {
            endLine(upload);
            lineStarted = false;
        }
    }
}

}  // namespace

void uploadTextFile() {
    if (openPort() == nullptr) {
        displayWarning("No serial port is open!  Press Alt-F to search for the modem.");
        return;
    }
    ui::String name("*.TXT");
    if (!fileNamePrompt("name of text file to upload (send)", name)) return;
    ui::LineFile* file = ui::fileExists(name.text()) ? ui::lfOpen(name.text(), ui::BF_OPEN_READ, FILE_BUFFER_SIZE)
                                                     : nullptr;
    if (file == nullptr || file->file == nullptr) {
        delete file;
        ui::errorBox((ui::String("cannot find ") + name).text(), ui::POS_CENTRE, ui::POS_CENTRE, 0,
                     appState.terminalWindow);
        return;
    }

    const ui::SavedStatusLine status = ui::saveStatusLine();
    const ui::KeyHint uploading("uploading text", 0);
    const ui::KeyHint fullSpeed("ENTER-Full speed (possible data loss)", 31);
    const ui::KeyHint escape("ESC-Abort upload", 7);
    const ui::HintLine hints{&uploading, &fullSpeed, &escape};
    ui::showHintLine(&hints);

    Upload upload;
    upload.file = file;
    sendLines(upload);

    while (ui::pollKey() != 0) {
    }
    ui::beep(1);
    ui::lfRelease(file);
    delete file;
    ui::restoreStatusLine(status);
}

int uploadTextFileCommand() {
    uploadTextFile();
    return COMMAND_RAN;
}

}  // namespace app
