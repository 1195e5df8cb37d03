// The abort check.
#include "app/transfer_abort.h"

#include <cstdint>

#include "app/operations.h"
#include "comms/port_ops.h"
#include "ui/keyboard.h"

namespace app {

namespace {

// Calls that pass before one looks.
constexpr uint16_t CALLS_BETWEEN_LOOKS = 20;

// Counts the calls since the last look, from 0 up to CALLS_BETWEEN_LOOKS; it is shared by every
// caller of the check.
uint16_t abortCounter = 0;
AbortCause lastCause = AbortCause::None;

}  // namespace

// After a reset, calls 1 to 20 only count; the 21st resets the counter and looks. Esc is checked
// before the carrier, and a missing port counts as a lost carrier.
bool transferAbortCheck() {
    if (abortCounter < CALLS_BETWEEN_LOOKS) {
        ++abortCounter;
        return false;
    }
    abortCounter = 0;
    if (ui::pollKey() == ui::KEY_ESC) {
        lastCause = AbortCause::Escape;
        return true;
    }
    comms::Port* port = openPort();
    if (port != nullptr && comms::portCarrier(port)) return false;
    lastCause = AbortCause::CarrierLost;
    return true;
}

AbortCause abortCause() { return lastCause; }

void forgetAbortCause() { lastCause = AbortCause::None; }

void resetTransferAbortCheck() {
    abortCounter = 0;
    lastCause = AbortCause::None;
}

}  // namespace app
