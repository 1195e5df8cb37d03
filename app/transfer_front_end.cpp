// The ZModem transfer front end.
#include "app/transfer_front_end.h"

#include "app/app_state.h"
#include "app/file_name_guess.h"
#include "app/file_name_prompt.h"
#include "app/operations.h"
#include "app/own_files.h"
#include "app/transfer_abort.h"
#include "app/transfer_progress.h"
#include "comms/serial_line.h"
#include "comms/status.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_status.h"
#include "transfer/zmodem_receiver.h"
#include "ui/keyboard.h"
#include "ui/status.h"

namespace app {

namespace {

constexpr uint8_t CAN = 0x18;
// Enough CANs for a receiver that is already waiting to give up.
constexpr int REFUSAL_CANS = 7;
// After a download that failed, what the sender still had on its way is
// dropped until the line has been quiet this long (two seconds), for at most
// thirty seconds: it is not text for the terminal.
constexpr int16_t QUIET_TICKS = 36;
constexpr int32_t MOST_DISCARD_TICKS = 546;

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

// Drops what arrives until the line is quiet, or a key is pressed.
void discardTheRest() {
    const uint32_t start = readTicks();
    while (comms::lineGetCharWait(appState.port, QUIET_TICKS) >= 0) {
        if (ui::keyPressed() || readTicks() - start > static_cast<uint32_t>(MOST_DISCARD_TICKS)) return;
    }
}

void showFailure(bool upload, const char* reason) {
    const ui::String message = ui::String(upload ? "The upload failed: " : "The download failed: ") + reason + ".";
    displayWarning(message.text());
}

// Why a transfer failed, on the terminal. A cancel by the user or the other
// side says nothing more; a lost carrier says so.
void reportFailure(comms::StatusCode status, bool upload, AbortCause cause) {
    const comms::StatusCode base = status % comms::CLASS_STEP;
    if (status == 0) return;
    if (base == transfer::ST_CANCEL) {
        if (cause == AbortCause::CarrierLost) showFailure(upload, "Carrier lost");
        return;
    }
    if (!upload && base == transfer::ST_DISK_FULL) {
        displayWarning("The disk is full: the download stopped. The part received is kept under its name, "
                       "so that the host can resume it.");
        return;
    }
    char text[comms::STATUS_TEXT_SIZE];
    showFailure(upload, comms::statusText(status, text));
}

// The engine's run with the hint, the hidden cursor and the progress window;
// the transfer's result.
comms::StatusCode runEngine(transfer::TransferLink* link, bool upload, const ui::String& name) {
    const ui::SavedStatusLine status = ui::saveStatusLine();
    const ui::KeyHint abortHint("ESC-Abort ZModem file transfer", 7);
    const ui::HintLine hints{&abortHint};
    ui::showHintLine(&hints);
    const ui::SavedCursor cursor = ui::saveCursor(appState.screen);
    ui::setCursorVisible(appState.screen, false, false);
    openProgressWindow(upload);

    forgetAbortCause();
    if (upload) transfer::sendFiles(link, name.text());
    else transfer::receiveFiles(link->transfer);
    const comms::StatusCode result = comms::commStatus;

    ui::beep(1);
    closeProgressWindow();
    ui::restoreCursor(appState.screen, cursor);
    ui::restoreStatusLine(status);
    return result;
}

}  // namespace

bool zmodemTransfer(ZmodemDirection direction) {
    const bool upload = direction == ZmodemDirection::Upload;
    if (openPort() == nullptr) {
        showError("ZModem failure");
        return false;
    }
    ui::String name;
    if (upload && !askFileToSend(name)) {
        for (int i = 0; i < REFUSAL_CANS; ++i) sendChar(CAN);
        return true;
    }
    bool stoppedByUser = false;
    // Downloads take subpackets of up to 8 KiB, as some senders send.
    transfer::TransferLink* link =
        transfer::openTransferLink(appState.port, upload ? transfer::defaultTransferOptions : transfer::XFER_LARGE_BUFFERS);
    if (link == nullptr || link->transfer == nullptr) {
        showError("ZModem failure");
    } else {
        transfer::recordOf(link->transfer).acceptFileHook = acceptHostFile;
        const comms::StatusCode result = runEngine(link, upload, name);
        const AbortCause cause = abortCause();
        stoppedByUser = cause == AbortCause::Escape;
        showRefusedFiles();
        reportFailure(result, upload, cause);
        if (result != 0 && !upload && cause != AbortCause::CarrierLost) discardTheRest();
    }
    if (link == nullptr) return stoppedByUser;
    transfer::closeTransferLink(link);
    delete link;
    return stoppedByUser;
}

void installTransferFrontEnd() {
    transfer::transferStartup();
    transfer::transferProgressHook = progressHook;
    comms::lineAbortCheck = transferAbortCheck;
    zmodemTransferHook = zmodemTransfer;
}

}  // namespace app
