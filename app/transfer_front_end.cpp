// The ZModem transfer front end.
#include "app/transfer_front_end.h"

#include "app/app_state.h"
#include "app/file_name_guess.h"
#include "app/file_name_prompt.h"
#include "app/operations.h"
#include "app/own_files.h"
#include "app/transfer_abort.h"
#include "app/transfer_progress.h"
#include "transfer/transfer_link.h"
#include "transfer/zmodem_receiver.h"
#include "ui/status.h"

namespace app {

namespace {

constexpr uint8_t CAN = 0x18;
// Enough CANs for a receiver that is already waiting to give up.
constexpr int REFUSAL_CANS = 7;

void showError(const char* text) {
    ui::errorBox(text, ui::POS_CENTRE, ui::POS_CENTRE, 0, appState.terminalWindow);
}

// The file to send, asked for until it exists; false when refused.
bool askFileToSend(ui::String& name) {
    name = guessFileName(appState.terminalWindow);
    for (;;) {
        if (!fileNamePrompt("name of file to send:", name)) return false;
        if (ui::fileExists(name.text())) return true;
        showError((ui::String("cannot find \"") + name + "\"").text());
    }
}

// The engine's run with the hint, the hidden cursor and the progress window.
void runEngine(transfer::TransferLink* link, bool upload, const ui::String& name) {
    const ui::SavedStatusLine status = ui::saveStatusLine();
    const ui::KeyHint abortHint("ESC-Abort ZModem file transfer", 7);
    const ui::HintLine hints{&abortHint};
    ui::showHintLine(&hints);
    const ui::SavedCursor cursor = ui::saveCursor(appState.screen);
    ui::setCursorVisible(appState.screen, false, false);
    openProgressWindow(upload);

    if (upload) transfer::sendFiles(link, name.text());
    else transfer::receiveFiles(link->transfer);

    ui::beep(1);
    closeProgressWindow();
    ui::restoreCursor(appState.screen, cursor);
    ui::restoreStatusLine(status);
}

}  // namespace

void zmodemTransfer(ZmodemDirection direction) {
    const bool upload = direction == ZmodemDirection::Upload;
    if (openPort() == nullptr) {
        showError("ZModem failure");
        return;
    }
    ui::String name;
    if (upload && !askFileToSend(name)) {
        for (int i = 0; i < REFUSAL_CANS; ++i) sendChar(CAN);
        return;
    }
    transfer::TransferLink* link = transfer::openTransferLink(appState.port);
    if (link == nullptr || link->transfer == nullptr) {
        showError("ZModem failure");
    } else {
        transfer::recordOf(link->transfer).acceptFileHook = acceptHostFile;
        runEngine(link, upload, name);
        showRefusedFiles();
    }
    if (link == nullptr) return;
    transfer::closeTransferLink(link);
    delete link;
}

void installTransferFrontEnd() {
    transfer::transferStartup();
    transfer::transferProgressHook = progressHook;
    comms::lineAbortCheck = transferAbortCheck;
    zmodemTransferHook = zmodemTransfer;
}

}  // namespace app
