// Text capture.
#include "app/capture.h"

#include "app/app_state.h"
#include "app/commands.h"
#include "terminal/emulator.h"
#include "ui/files.h"
#include "ui/format.h"
#include "ui/status.h"

namespace app {

namespace {

// The buffer size lfOpen gives the capture file.
constexpr uint16_t CAPTURE_BUFFER_SIZE = 512;

// Two empty lines, then "*** " and the date and time, as a line.
void writeStamp(ui::LineFile* file) {
    const ui::String stamp = ui::String("\n\n*** ") + ui::timestampText(ui::nowMinutes());
    ui::lfWriteLine(stamp.text(), file);
}

void captureOn() {
    ui::LineFile* file = ui::lfOpen(CAPTURE_FILE_NAME, ui::BF_OPEN_READ_WRITE, CAPTURE_BUFFER_SIZE);
    // The open can return a LineFile with no file behind it; that object is deleted, the error is
    // shown, and appState is left as it was.
    if (file == nullptr || file->file == nullptr) {
        delete file;
        ui::errorBox("cannot open CAPTURE.TXT: text capture is off", ui::POS_CENTRE, ui::POS_CENTRE, 0,
                     appState.terminalWindow);
        return;
    }
    // The file is recorded before the stamp is written, so the stamp goes into the file now being
    // captured to.
    appState.captureFile = file;
    terminal::setCaptureFile(file);
    writeStamp(file);
}

}  // namespace

void captureOff() {
    ui::LineFile* file = appState.captureFile;
    if (file == nullptr) return;
    // The closing stamp is written while the file is still attached, then it is detached from
    // appState and the terminal before it is released and deleted.
    writeStamp(file);
    appState.captureFile = nullptr;
    terminal::setCaptureFile(nullptr);
    ui::lfRelease(file);
    delete file;
}

void toggleCapture() {
    if (appState.captureFile == nullptr) captureOn();
    else captureOff();
    // Runs after either branch, so the capture note appears or disappears on the status line.
    refreshStatusLine();
}

int toggleCaptureCommand() {
    toggleCapture();
    return COMMAND_RAN;
}

}  // namespace app
